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

  // Windows-1252 text. The layout engine's time grows with a document's
  // size and element count, and about threefold with every level of
  // tables within tables (fourteen levels took a second here, 400 several
  // minutes), on the thread that shows the window. A document beyond any of the bounds below is
  // shown as its plain text instead, at most kMaxPlainTextBytes of it,
  // so that whatever arrives shows within a fraction of a second.
  void LoadHTML(const std::string& Html);
  static constexpr size_t kMaxHTMLBytes = 32 * 1024;
  static constexpr int kMaxHTMLElements = 1000;
  // Open elements within each other, and tables within tables.
  static constexpr int kMaxHTMLNesting = 32;
  static constexpr int kMaxTableNesting = 2;
  static constexpr int kMaxTableCells = 128;
  static constexpr size_t kMaxPlainTextBytes = 64 * 1024;
  // Whether a document keeps within the bounds above.
  static bool WithinLayoutBounds(const std::string& Html);
  // The text of a document without its markup: blocks on lines of their
  // own, the common character references read, at most MaxBytes.
  static std::string TextOfHTML(const std::string& Html, size_t MaxBytes);
  void LoadPlainText(const std::string& Text);
  // The document shown, as plain text (Windows-1252).
  std::string PlainText() const;
  // How many resources the documents shown so far asked for.
  int ResourceRequests() const noexcept;
};
