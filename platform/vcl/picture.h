// A picture held by a control or form: an image of any size, loaded from a
// file or set in code, that tells its owner when it changes.
#pragma once

#include <QImage>
#include <string>

#include "platform/core/classes.h"

class TPicture : public TPersistent {
  KV_CLASS(TPicture, TPersistent)
 public:
  TPicture() = default;

  int Width() const noexcept { return FImage.width(); }
  int Height() const noexcept { return FImage.height(); }
  bool Empty() const noexcept { return FImage.isNull(); }
  // 32-bit with alpha, or null when empty.
  const QImage& Image() const noexcept { return FImage; }
  void SetImage(const QImage& Value);
  void Clear() { SetImage(QImage()); }
  // Any format the image readers know. EInvalidGraphic "Cannot load
  // picture <name>" when none can read it; the picture stays as it was.
  void LoadFromFile(const std::string& FileName);
  // From another TPicture; null empties it.
  void Assign(TPersistent* Source) override;

  TNotifyEvent OnChange;

 private:
  QImage FImage;
};

KV_EXCEPTION(EInvalidGraphic, Exception)
