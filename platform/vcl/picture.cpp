#include "platform/vcl/picture.h"

#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TPicture, TPersistent)

void TPicture::SetImage(const QImage& Value) {
  FImage = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_ARGB32);
  if (OnChange) OnChange(this);
}

void TPicture::LoadFromFile(const std::string& FileName) {
  // Paths may come with backslashes from stored forms and settings.
  QImage image(QString::fromStdString(Cp1252ToUtf8(StringReplace(FileName, "\\", "/", rfReplaceAll))));
  if (image.isNull()) throw EInvalidGraphic("Cannot load picture " + FileName);
  SetImage(image);
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* p = DynamicCast<TPicture>(Source)) {
    SetImage(p->FImage);
    return;
  }
  TPersistent::Assign(Source);
}
