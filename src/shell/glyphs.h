// The glyphs of the main window's speed buttons: 16 x 16 images for the
// normal and the disabled state, drawn from character maps.
#pragma once

#include <QIcon>
#include <QImage>

namespace orl {

enum class Glyph { OpenFile, SaveFile };

// The normal-state image.
QImage GlyphImage(Glyph glyph);
// The disabled-state image: the shape embossed in the shadow and highlight
// colours.
QImage DisabledGlyphImage(Glyph glyph);
// Both images as one icon (QIcon::Normal and QIcon::Disabled).
QIcon GlyphIcon(Glyph glyph);

}  // namespace orl
