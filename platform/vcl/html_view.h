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

  // Windows-1252 text. The document is never laid out as it came: the
  // toolkit's layout time grows with a document's tables, spans and
  // nesting beyond any bound one could check for (one row of a cell
  // spanning 100 000 columns took a fifth of a second, 120 of them 25 s),
  // on the thread that shows the window. What is shown is a flat document
  // made here of its text: headings, paragraphs, list items and table rows
  // each a block of their own, its links kept, nothing within anything
  // else but a link within a block, at most kMaxShownBytes of text.
  void LoadHTML(const std::string& Html);
  static constexpr size_t kMaxShownBytes = 64 * 1024;
  // The flat document of Html (see LoadHTML), itself HTML.
  static std::string FlatHTMLOf(const std::string& Html, size_t MaxBytes = kMaxShownBytes);
  void LoadPlainText(const std::string& Text);
  // The document shown, as plain text (Windows-1252).
  std::string PlainText() const;
  // How many resources the documents shown so far asked for.
  int ResourceRequests() const noexcept;
};
