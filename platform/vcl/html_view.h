// A read-only view of a document given as HTML or as plain text, with a
// white background and a single border. It shows only what it is given:
// a click on a link goes nowhere, and the images, style sheets and other
// resources a document names are never fetched, from the network or from
// the disk (each such request answers nothing and is counted).
#pragma once

#include <string>

#include "platform/vcl/controls.h"

class THTMLView : public TWinControl {
  KV_CLASS(THTMLView, TWinControl)
 public:
  explicit THTMLView(TComponent* AOwner);

  // Windows-1252 text.
  void LoadHTML(const std::string& Html);
  void LoadPlainText(const std::string& Text);
  // The document shown, as plain text (Windows-1252).
  std::string PlainText() const;
  // How many resources the documents shown so far asked for.
  int ResourceRequests() const noexcept;
};
