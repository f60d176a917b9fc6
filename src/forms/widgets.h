// Small controls of the three windows: the bevel frame, the image control
// that shows a bitmap at its top-left corner, and the radio group with an
// item index that may select nothing.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QWidget>

namespace orl {

// A bevel that paints a one-pixel outline along its own bounds and nothing
// inside. Box: left/top edges in the button-shadow colour, right/bottom in
// the button-highlight colour. Frame: an etched line (shadow outline with a
// highlight outline one pixel inside and below it).
class TBevel : public QWidget {
public:
    enum class Shape { LoweredBox, LoweredFrame };
    TBevel(Shape shape, QWidget* parent);
    Shape shape() const { return shape_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Shape shape_;
};

// Shows its picture at its top-left corner, neither scaled nor centred. A
// new picture whose width and height are both above 0 gives the control its
// size; a picture without pixels leaves the size alone and shows nothing.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent);
    void SetPicture(QImage picture);
    // The picture held; drawing on it shows at the next repaint.
    QImage* Picture() { return &picture_; }
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

// A captioned group of radio items stacked in one column. ItemIndex is the
// selected item, or -1 when none is selected.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    // Clamps to -1 .. item count - 1. Selecting an item works as a click
    // would (Click is emitted); -1 clears the selection silently; the index
    // already selected changes nothing.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const;
    int Count() const;

signals:
    // An item became selected, by the user or through SetItemIndex.
    void Click();

private:
    QButtonGroup group_;
};

}  // namespace orl
