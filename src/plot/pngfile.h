// Writes a plot image as a PNG file.
#pragma once

#include <QImage>
#include <string>

namespace orl {

// Writes `image` (RGB32, or any format QImage converts to it) as an 8-bit
// RGB PNG at `path`, with fast compression. The file is replaced whole like
// the ".1r" file (ReplaceFile): an existing target that is no writable
// regular file is refused, and a failed or killed write leaves the old file.
// A failure raises the I/O error of its errno.
void WritePlotPng(const QImage& image, const std::string& path);

}  // namespace orl
