/*
 * Paints the bevel and the picture, and keeps a radio group whose button ids are the item indexes.
 * A selection, from the user or from SetItemIndex, reaches listeners through one path: the button
 * group's toggle signal, passed on as Click.
 */
#include "forms/widgets.h"

#include <QPainter>
#include <QVBoxLayout>

namespace orl {

TBevel::TBevel(Shape shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    // The last column and row inside the widget: a width of 10 gives r = 9.
    const int r = width() - 1, b = height() - 1;
    if (shape_ == Shape::LoweredBox) {
        p.setPen(shadow);
        p.drawLine(0, 0, r, 0);
        p.drawLine(0, 0, 0, b);
        p.setPen(highlight);
        p.drawLine(r, 0, r, b);
        p.drawLine(0, b, r, b);
    } else {
        // drawRect covers one pixel more than its width and height. At width 10 the highlight
        // spans columns 1 to 9 and the shadow 0 to 8; the shadow comes second and wins where they
        // cross.
        p.setPen(highlight);
        p.drawRect(1, 1, r - 1, b - 1);
        p.setPen(shadow);
        p.drawRect(0, 0, r - 1, b - 1);
    }
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(QImage picture) {
    picture_ = std::move(picture);
    if (picture_.width() > 0 && picture_.height() > 0) resize(picture_.size());
    // A picture of the same size causes no resize event, so the repaint is requested explicitly.
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 2, 8, 2);
    column->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], this);
        group_.addButton(item, i);
        column->addWidget(item);
    }
    // Changing the selection toggles two buttons, the old one off and the new one on; passing on
    // only the latter gives one Click per change.
    connect(&group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) emit Click();
    });
}

int TRadioGroup::ItemIndex() const { return group_.checkedId(); }

int TRadioGroup::Count() const { return static_cast<int>(group_.buttons().size()); }

QRadioButton* TRadioGroup::Item(int index) const {
    return static_cast<QRadioButton*>(group_.button(index));
}

void TRadioGroup::SetItemIndex(int index) {
    if (index < -1) index = -1;
    // With no items this turns any index into -1, which equals ItemIndex(), so the next line
    // returns.
    if (index > Count() - 1) index = Count() - 1;
    if (index == ItemIndex()) return;
    if (index == -1) {
        // An exclusive group never unchecks its last button by itself.
        QAbstractButton* checked = group_.checkedButton();
        group_.setExclusive(false);
        checked->setChecked(false);
        group_.setExclusive(true);
        return;
    }
    Item(index)->setChecked(true);
}

}  // namespace orl
