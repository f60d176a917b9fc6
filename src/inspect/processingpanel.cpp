/*
 * Builds a column of Qt controls for reading, processing and drawing an FID or a spectrum, and
 * passes a user's edits on as signals sorted by what they affect. The handlers first bring the
 * held state and the paired controls up to date and then emit, so a receiver that calls Settings()
 * finds the new values. Held beside the controls are the exact dwell time, the last zero-fill
 * factor, the group delay and whether the data is a spectrum. SetSettings() and SetDataSet() block
 * the control signals, so they do by hand what the handlers would have done. UpdateEnabled()
 * derives the enabled state from the window chosen, the group delay and the spectrum flag, and has
 * to run after one of them changes.
 */
#include "inspect/processingpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orl {

namespace {

// The phase sliders work in tenths of a degree.
constexpr int kPhaseSteps = 10;
// The zero fill list: x1, x2, x4, x8, x16, then the stored transform size
// when there is one.
constexpr int kZeroFillFactors = 5;
// The entry for a transform size comes right after the factors, at index 5. It is not always in
// the list, so code that writes to it checks count() first.
constexpr int kTransformSizeIndex = kZeroFillFactors;

// Rounds to the nearest step: 12.34 degrees gives 123.4 and so 123. The value must be finite,
// since lround has no defined result for NaN or infinity; SetSettings() sees to that before it
// calls.
int PhaseSteps(double degrees) { return static_cast<int>(std::lround(degrees * kPhaseSteps)); }

// The division is done in double; in integers 123 steps would give 12 degrees instead of 12.3.
double PhaseDegrees(const QSlider* s) { return s->value() / static_cast<double>(kPhaseSteps); }

// The list index of a zero-fill factor (1, 2, 4, 8, 16; another: x1).
int ZeroFillIndex(int factor) {
    // Factor 8 is 1 << 3 and gives index 3; a factor of 3 matches no power and falls through to
    // index 0.
    for (int i = 0; i < kZeroFillFactors; ++i)
        if (factor == 1 << i) return i;
    return 0;
}

// The window list holds dsp::WindowKind in its order.
dsp::WindowKind WindowOfIndex(int index) {
    // The range is checked before the cast because a combo box reports -1 when nothing is
    // selected. kSineSquared is the upper bound, so a kind added after it needs this bound moved
    // as well as a new list entry.
    return index >= 0 && index <= static_cast<int>(dsp::WindowKind::kSineSquared)
               ? static_cast<dsp::WindowKind>(index)
               : dsp::WindowKind::kExponential;
}

// Returns the pointer it was given, so a control can be created, named and stored in its member in
// one expression.
template <class T>
T* Named(T* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    return control;
}

// The length is passed on, so a null character inside the string does not cut the text short.
QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const QString kNone = QStringLiteral("—");

// A delay of zero is still a known delay and reads "0.0 points"; only an empty optional gives the
// other text.
QString GroupDelayText(std::optional<double> points) {
    return points ? QStringLiteral("%1 points").arg(*points, 0, 'f', 1) : QStringLiteral("none in file");
}

}  // namespace

QString PhaseText(double degrees) { return QString::number(degrees, 'f', 1) + QChar(0x00B0); }

double WrappedPhase(double degrees) {
    // NaN and infinity have no remainder to wrap, so they become no phase at all.
    if (!std::isfinite(degrees)) return 0.0;
    // std::remainder takes off the nearest multiple of 360 and leaves -180 to 180, both ends
    // included: 270 gives -90 and 190 gives -170.
    double w = std::remainder(degrees, 360.0);
    // The two ends are the same angle, and only +180 is kept. 540 lies halfway between two
    // multiples, comes out of the remainder as -180 and is turned into 180 here.
    if (w <= -180.0) w += 360.0;
    return w;
}

// The controls are created and given their starting values first and connected last, so
// construction emits none of the panel's signals. Widgets are made without a parent; adding them
// to a layout gives them one, and with it an owner that deletes them.
ProcessingPanel::ProcessingPanel(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);

    dataSet_ = Named(new QGroupBox(QStringLiteral("Data set")), "dataSet");
    auto* factsForm = new QFormLayout(dataSet_);
    // Takes the label member by reference, so one call creates the label, stores it and adds its
    // row; the order of the calls is the order of the rows.
    const auto fact = [&](QLabel*& label, const char* name, const QString& caption) {
        label = Named(new QLabel(kNone), name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        factsForm->addRow(caption, label);
    };
    fact(dsFormat_, "dsFormat", QStringLiteral("Format:"));
    dsFormat_->setWordWrap(true);
    fact(dsNucleus_, "dsNucleus", QStringLiteral("Nucleus:"));
    fact(dsMHz_, "dsMHz", QStringLiteral("Frequency:"));
    fact(dsPoints_, "dsPoints", QStringLiteral("Points:"));
    fact(dsDwell_, "dsDwell", QStringLiteral("Dwell:"));
    fact(dsWidth_, "dsWidth", QStringLiteral("Spectral width:"));
    fact(dsGroupDelay_, "dsGroupDelay", QStringLiteral("Group delay:"));
    fact(dsCarrier_, "dsCarrier", QStringLiteral("Carrier:"));
    fact(dsTitle_, "dsTitle", QStringLiteral("Title:"));
    fact(dsWarnings_, "dsWarnings", QStringLiteral("Warnings:"));
    dsTitle_->setWordWrap(true);
    dsWarnings_->setWordWrap(true);
    col->addWidget(dataSet_);

    auto* dataBox = new QGroupBox(QStringLiteral("Data"));
    auto* dataForm = new QFormLayout(dataBox);
    interpretation_ = Named(new QComboBox, "interpretation");
    interpretation_->addItems({QStringLiteral("Complex pairs"), QStringLiteral("As loaded")});
    interpretation_->setToolTip(QStringLiteral("Complex pairs: values 1, 2 are the real and imaginary part of "
                                               "point 1, and so on. As loaded: every value is one real point."));
    dwellUs_ = Named(new QDoubleSpinBox, "dwellUs");
    // The lower bound keeps a typed dwell time above zero, as 1 / dwell needs.
    dwellUs_->setRange(0.001, 1e7);
    dwellUs_->setDecimals(3);
    dwellUs_->setSuffix(QStringLiteral(" µs"));
    dwellUs_->setValue(10.0);
    // Without keyboard tracking valueChanged waits until the entry is finished, so typing 12.5
    // does not report 1 and 12 on the way. The other number fields are set up the same way.
    dwellUs_->setKeyboardTracking(false);
    // The handler that keeps dwellSeconds_ in step is not connected yet, so the starting value is
    // converted here: 10 µs gives 1e-5 s.
    dwellSeconds_ = dwellUs_->value() / 1e6;
    mhz_ = Named(new QDoubleSpinBox, "mhz");
    mhz_->setRange(0.0, 100000.0);
    mhz_->setDecimals(4);
    mhz_->setSuffix(QStringLiteral(" MHz"));
    // A spin box shows this text in place of its minimum, so 0 MHz reads "none" and Settings()
    // reports it as 0.
    mhz_->setSpecialValueText(QStringLiteral("none"));
    mhz_->setKeyboardTracking(false);
    mhz_->setToolTip(
        QStringLiteral("The frequency of 0 ppm (Bruker SF), by which the ppm axis divides"));
    dataForm->addRow(QStringLiteral("Values:"), interpretation_);
    dataForm->addRow(QStringLiteral("Dwell time:"), dwellUs_);
    dataForm->addRow(QStringLiteral("Spectrometer:"), mhz_);
    col->addWidget(dataBox);

    timeBox_ = new QGroupBox(QStringLiteral("Time view"));
    auto* timeCol = new QVBoxLayout(timeBox_);
    showRe_ = Named(new QCheckBox(QStringLiteral("&Real")), "showRe");
    showIm_ = Named(new QCheckBox(QStringLiteral("&Imaginary")), "showIm");
    showAbs_ = Named(new QCheckBox(QStringLiteral("&Magnitude")), "showAbs");
    showWindow_ = Named(new QCheckBox(QStringLiteral("&Window")), "showWindow");
    showWindow_->setToolTip(QStringLiteral("The window the spectrum's processing multiplies the FID by, "
                                           "scaled to the FID's largest magnitude"));
    for (QCheckBox* c : {showRe_, showIm_, showAbs_, showWindow_}) timeCol->addWidget(c);
    col->addWidget(timeBox_);

    auto* specBox = new QGroupBox(QStringLiteral("Spectrum"));
    auto* specForm = new QFormLayout(specBox);
    groupDelay_ = Named(new QCheckBox(QStringLiteral("Remove digital &filter delay")), "groupDelay");
    groupDelay_->setChecked(true);
    groupDelay_->setToolTip(QStringLiteral("Removes the points a digital filter put before the signal, as a "
                                           "first-order phase"));
    groupDelayValue_ = Named(new QLabel(GroupDelayText(std::nullopt)), "groupDelayValue");
    dc_ = Named(new QCheckBox(QStringLiteral("Remove &DC offset")), "dc");
    window_ = Named(new QComboBox, "window");
    // SetSettings() casts a kind to an index and WindowOfIndex() casts it back, so an entry put in
    // or moved here alone would select another window.
    window_->addItems({QStringLiteral("Exponential"), QStringLiteral("Lorentz-to-Gauss"), QStringLiteral("Gaussian"),
                       QStringLiteral("Sine bell"), QStringLiteral("Squared sine bell")});
    window_->setToolTip(QStringLiteral("Exponential: line broadening LB. Lorentz-to-Gauss: a negative LB narrows "
                                       "the lines, the Gaussian peaks at GB of the acquisition time. Gaussian: "
                                       "lines of the width given. Sine bell and its square: from sin(shift) over "
                                       "the FID to 0 (shift 90°: a cosine bell)."));
    gb_ = Named(new QDoubleSpinBox, "gb");
    gb_->setRange(0.0, 1.0);
    gb_->setDecimals(3);
    gb_->setSingleStep(0.01);
    gb_->setKeyboardTracking(false);
    lb_ = Named(new QDoubleSpinBox, "lb");
    lb_->setRange(-1e6, 1e6);
    lb_->setDecimals(1);
    lb_->setSuffix(QStringLiteral(" Hz"));
    lb_->setKeyboardTracking(false);
    gw_ = Named(new QDoubleSpinBox, "gw");
    gw_->setRange(0.0, kMaxGaussianWidth);
    gw_->setDecimals(2);
    gw_->setSingleStep(0.5);
    gw_->setSuffix(QStringLiteral(" Hz"));
    gw_->setKeyboardTracking(false);
    gw_->setToolTip(QStringLiteral("The lines' width at half height the Gaussian window gives"));
    shift_ = Named(new QDoubleSpinBox, "shift");
    shift_->setRange(0.0, kMaxSineShift);
    shift_->setDecimals(1);
    shift_->setSingleStep(5.0);
    shift_->setSuffix(QChar(0x00B0));
    shift_->setKeyboardTracking(false);
    shift_->setToolTip(QStringLiteral("Where the sine bell starts: 0° at 0, 90° at its top (a cosine bell)"));
    firstPoint_ = Named(new QDoubleSpinBox, "firstPoint");
    firstPoint_->setRange(0.0, kMaxFirstPoint);
    firstPoint_->setDecimals(2);
    firstPoint_->setSingleStep(0.05);
    firstPoint_->setValue(1.0);
    firstPoint_->setKeyboardTracking(false);
    firstPoint_->setToolTip(QStringLiteral("The first point of the FID (at t = 0, its group delay removed) is "
                                           "multiplied by this; 0.5 takes away the offset of a FID that starts "
                                           "at its full value"));
    zeroFill_ = Named(new QComboBox, "zeroFill");
    zeroFill_->addItems({QStringLiteral("×1"), QStringLiteral("×2"), QStringLiteral("×4"), QStringLiteral("×8"),
                         QStringLiteral("×16")});
    ph0_ = Named(new QSlider(Qt::Horizontal), "ph0");
    ph1_ = Named(new QSlider(Qt::Horizontal), "ph1");
    ph0Value_ = Named(new QDoubleSpinBox, "ph0Value");
    ph1Value_ = Named(new QDoubleSpinBox, "ph1Value");
    // Sets a slider and its field to the same range and resolution. For a range of 180 the slider
    // runs from -1800 to 1800, its arrow keys move 10 steps (1 degree) and a page 100 steps (10
    // degrees), while the field moves by 0.1 degree, one slider step. The range is cut to whole
    // degrees for the slider, so it should be a whole number.
    const auto phaseControls = [](QSlider* s, QDoubleSpinBox* v, double range) {
        const int steps = static_cast<int>(range) * kPhaseSteps;
        s->setRange(-steps, steps);
        s->setSingleStep(kPhaseSteps);
        s->setPageStep(10 * kPhaseSteps);
        // With tracking on, valueChanged comes during a drag and not only on release, which lets
        // phaseChanged() follow the mouse.
        s->setTracking(true);
        v->setRange(-range, range);
        v->setDecimals(1);
        v->setSingleStep(0.1);
        v->setSuffix(QChar(0x00B0));
        v->setKeyboardTracking(false);
        v->setAccelerated(true);
    };
    phaseControls(ph0_, ph0Value_, 180.0);
    phaseControls(ph1_, ph1Value_, kMaxFirstOrderPhase);
    const auto sliderRow = [](QSlider* s, QDoubleSpinBox* v) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(s, 1);
        h->addWidget(v);
        return w;
    };
    autoPhase_ = Named(new QPushButton(QStringLiteral("Auto phase &0")), "autoPhase");
    autoPhase_->setToolTip(QStringLiteral("Finds the zero-order phase for the first-order phase set (Ctrl+P)"));
    autoPhaseFull_ = Named(new QPushButton(QStringLiteral("&Auto phase")), "autoPhaseFull");
    autoPhaseFull_->setToolTip(QStringLiteral("Finds the zero- and first-order phase (Ctrl+Shift+P)"));
    processStored_ = Named(new QPushButton(QStringLiteral("Process as &stored")), "processStored");
    processStored_->setToolTip(QStringLiteral("The window, transform size and phase the data set's own "
                                              "processing recorded"));
    processStored_->setEnabled(false);
    display_ = Named(new QComboBox, "display");
    display_->addItems({QStringLiteral("Real"), QStringLiteral("Magnitude")});
    freqUnit_ = Named(new QComboBox, "freqUnit");
    // The index is cast straight to FreqUnit and back, so the entries must stand in that enum's
    // order.
    freqUnit_->addItems({QStringLiteral("Hz"), QStringLiteral("kHz"), QStringLiteral("ppm")});
    specForm->addRow(groupDelay_);
    specForm->addRow(QStringLiteral("Delay:"), groupDelayValue_);
    specForm->addRow(dc_);
    specForm->addRow(QStringLiteral("Window:"), window_);
    specForm->addRow(QStringLiteral("Line broadening:"), lb_);
    specForm->addRow(QStringLiteral("Gauss position:"), gb_);
    specForm->addRow(QStringLiteral("Gauss width:"), gw_);
    specForm->addRow(QStringLiteral("Sine shift:"), shift_);
    specForm->addRow(QStringLiteral("First point:"), firstPoint_);
    // A transform size typed in: the next power of two at or above it.
    transformSize_ = Named(new QLineEdit, "transformSize");
    transformSize_->setPlaceholderText(QStringLiteral("or size"));
    transformSize_->setToolTip(QStringLiteral("The transform's size in points (a power of two, up to 2^26; another "
                                              "number is taken up to the next power of two)"));
    transformSize_->setMaximumWidth(90);
    auto* zeroFillRow = new QHBoxLayout;
    zeroFillRow->addWidget(zeroFill_, 1);
    zeroFillRow->addWidget(transformSize_);
    specForm->addRow(QStringLiteral("Zero fill:"), zeroFillRow);
    specForm->addRow(QStringLiteral("Phase 0:"), sliderRow(ph0_, ph0Value_));
    specForm->addRow(QStringLiteral("Phase 1:"), sliderRow(ph1_, ph1Value_));
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(autoPhaseFull_);
    buttonRow->addWidget(autoPhase_);
    specForm->addRow(buttons);
    specForm->addRow(processStored_);
    specForm->addRow(QStringLiteral("Show:"), display_);
    specForm->addRow(QStringLiteral("Axis:"), freqUnit_);
    col->addWidget(specBox);
    col->addStretch(1);
    // Has to wait until the controls it touches exist, as their pointers are null before. No group
    // delay is known yet, so the group delay box starts disabled although it is checked.
    UpdateEnabled();

    connect(interpretation_, &QComboBox::currentIndexChanged, this, &ProcessingPanel::dataChanged);
    connect(dwellUs_, &QDoubleSpinBox::valueChanged, this, [this](double us) {
        // A typed value replaces the exact time held, and does so before the signal, because
        // Settings() reads dwellSeconds_ and not the field.
        dwellSeconds_ = us / 1e6;
        emit dataChanged();
    });
    connect(groupDelay_, &QCheckBox::toggled, this, &ProcessingPanel::processingChanged);
    connect(dc_, &QCheckBox::toggled, this, &ProcessingPanel::processingChanged);
    connect(window_, &QComboBox::currentIndexChanged, this, [this] {
        UpdateEnabled();
        emit processingChanged();
    });
    for (QDoubleSpinBox* box : {gb_, lb_, gw_, shift_, firstPoint_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &ProcessingPanel::processingChanged);
    connect(zeroFill_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Choosing a factor, such as index 3 for 8, remembers it and clears a typed size that no
        // longer applies. The transform size entry leaves heldZeroFill_ alone, so there is a
        // factor to return to when that entry is removed.
        if (index >= 0 && index < kTransformSizeIndex) {
            heldZeroFill_ = 1 << index;
            transformSize_->clear();
        }
        emit processingChanged();
    });
    connect(transformSize_, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const qulonglong typed = transformSize_->text().trimmed().toULongLong(&ok);
        // Text that is not a number, or a size outside 2 to 2^26, is dropped and the zero fill
        // stays as it was. The upper limit also ends the doubling below long before it could
        // overflow.
        if (!ok || typed < 2 || typed > (qulonglong{1} << 26)) {
            transformSize_->clear();
            return;
        }
        // Doubles from 2 up to the first power of two not below the number typed: 1000 becomes
        // 1024, and 1024 stays as it is.
        qulonglong size = 2;
        while (size < typed) size <<= 1;
        transformSize_->setText(QString::number(size));
        // editingFinished also comes when the field merely loses focus. The same size already in
        // use is not a change, so nothing is processed again.
        if (zeroFill_->currentIndex() == kTransformSizeIndex && zeroFill_->currentData().value<qulonglong>() == size)
            return;
        // The entry must exist before it can be selected, since its index is past the end of a
        // list that holds only the factors.
        SetTransformSizeEntry(size);
        // New data in an entry already selected does not change the index, so the signal is sent
        // by hand. Otherwise the index change runs the zeroFill_ handler, which sends it; either
        // way it goes out once.
        if (zeroFill_->currentIndex() == kTransformSizeIndex) emit processingChanged();
        else zeroFill_->setCurrentIndex(kTransformSizeIndex);
    });
    for (QSlider* s : {ph0_, ph1_}) {
        connect(s, &QSlider::valueChanged, this, [this] {
            ShowPhases();
            emit phaseChanged();
        });
    }
    for (const auto& pair : {std::pair{ph0Value_, ph0_}, std::pair{ph1Value_, ph1_}}) {
        QSlider* slider = pair.second;
        connect(pair.first, &QDoubleSpinBox::valueChanged, this, [this, slider](double degrees) {
            {
                // The slider is what Settings() reads, so it has to follow the typed value. Its
                // own signal is blocked, or its handler would send phaseChanged() a second time.
                const QSignalBlocker block(slider);
                slider->setValue(PhaseSteps(degrees));
            }
            emit phaseChanged();
        });
    }
    // The panel works out no phase itself; these clicks are only passed on.
    connect(autoPhase_, &QPushButton::clicked, this, &ProcessingPanel::autoPhaseRequested);
    connect(autoPhaseFull_, &QPushButton::clicked, this, &ProcessingPanel::fullAutoPhaseRequested);
    connect(processStored_, &QPushButton::clicked, this, &ProcessingPanel::processStoredRequested);
    for (QCheckBox* c : {showRe_, showIm_, showAbs_, showWindow_})
        connect(c, &QCheckBox::toggled, this, &ProcessingPanel::displayChanged);
    connect(freqUnit_, &QComboBox::currentIndexChanged, this, &ProcessingPanel::displayChanged);
    connect(mhz_, &QDoubleSpinBox::valueChanged, this, &ProcessingPanel::displayChanged);
    connect(display_, &QComboBox::currentIndexChanged, this, &ProcessingPanel::spectrumShownChanged);
}

// Reads the controls whether they are enabled or not, so a disabled one still reports its value.
PanelSettings ProcessingPanel::Settings() const {
    PanelSettings s;
    s.pairs = interpretation_->currentIndex() == 0;
    // Taken from the held seconds because the field is rounded to three decimals of a microsecond.
    s.dwellSeconds = dwellSeconds_;
    s.mhz = mhz_->value();
    s.showRe = showRe_->isChecked();
    s.showIm = showIm_->isChecked();
    s.showAbs = showAbs_->isChecked();
    s.showWindow = showWindow_->isChecked();
    s.removeGroupDelay = groupDelay_->isChecked();
    // The delay passed to the processing is 0 unless the box is checked and a delay is known.
    // removeGroupDelay keeps the state of the box itself, so the choice outlasts a data set
    // without a delay.
    s.processing.groupDelayPoints = s.removeGroupDelay && groupDelayPoints_ ? *groupDelayPoints_ : 0.0;
    s.processing.removeDcOffset = dc_->isChecked();
    s.processing.window = WindowOfIndex(window_->currentIndex());
    s.processing.gaussianFraction = gb_->value();
    s.processing.lineBroadeningHz = lb_->value();
    s.processing.gaussianWidthHz = gw_->value();
    s.processing.sineShiftDeg = shift_->value();
    s.processing.firstPointScale = firstPoint_->value();
    // The factor is filled in even when a transform size is chosen; transformSize keeps its
    // default unless its entry is the one selected.
    s.processing.zeroFillFactor = heldZeroFill_;
    if (zeroFill_->currentIndex() == kTransformSizeIndex)
        s.processing.transformSize = zeroFill_->currentData().value<qulonglong>();
    s.phase = {PhaseDegrees(ph0_), PhaseDegrees(ph1_)};
    s.magnitude = display_->currentIndex() == 1;
    s.unit = static_cast<FreqUnit>(freqUnit_->currentIndex());
    return s;
}

// The handlers do not run while the blockers live, so what they would do is done here: the dwell
// time and the zero-fill factor are stored, the phase fields are refilled and the enabled states
// renewed.
void ProcessingPanel::SetSettings(const PanelSettings& s) {
    const QSignalBlocker b1(interpretation_), b2(dwellUs_), b3(mhz_), b4(showRe_), b5(showIm_), b6(showAbs_),
        b7(dc_), b8(lb_), b9(zeroFill_), b10(ph0_), b11(ph1_), b12(display_), b13(freqUnit_), b14(groupDelay_),
        b15(window_), b16(gb_), b17(ph0Value_), b18(ph1Value_), b19(showWindow_), b20(gw_), b21(shift_),
        b22(firstPoint_);
    interpretation_->setCurrentIndex(s.pairs ? 0 : 1);
    if (s.dwellSeconds > 0 && std::isfinite(s.dwellSeconds)) {
        // The exact time is stored and the field shows it rounded: 1.23456e-5 s appears as 12.346
        // µs. Were dwellUs_ not blocked, its handler would write the rounded value back over the
        // exact one.
        dwellSeconds_ = s.dwellSeconds;
        dwellUs_->setValue(s.dwellSeconds * 1e6);
    }
    mhz_->setValue(s.mhz);
    showRe_->setChecked(s.showRe);
    showIm_->setChecked(s.showIm);
    showAbs_->setChecked(s.showAbs);
    showWindow_->setChecked(s.showWindow);
    groupDelay_->setChecked(s.removeGroupDelay);
    dc_->setChecked(s.processing.removeDcOffset);
    window_->setCurrentIndex(static_cast<int>(s.processing.window));
    gb_->setValue(s.processing.gaussianFraction);
    lb_->setValue(s.processing.lineBroadeningHz);
    gw_->setValue(s.processing.gaussianWidthHz);
    shift_->setValue(s.processing.sineShiftDeg);
    firstPoint_->setValue(s.processing.firstPointScale);
    // Passing through the index leaves only a factor the list has: 8 stays 8, while 3 becomes 1.
    heldZeroFill_ = 1 << ZeroFillIndex(s.processing.zeroFillFactor);
    if (s.processing.transformSize > 0) {
        SetTransformSizeEntry(s.processing.transformSize);
        zeroFill_->setCurrentIndex(kTransformSizeIndex);
    } else {
        zeroFill_->setCurrentIndex(ZeroFillIndex(s.processing.zeroFillFactor));
    }
    // Wrapped before it is set, since the slider would otherwise stop at its end: 190 degrees
    // becomes -170 and so -1700 steps, not 1800.
    ph0_->setValue(PhaseSteps(WrappedPhase(s.phase.zeroDeg)));
    // NaN has to be replaced before the clamp, which would let it through to the rounding.
    const double first = std::isfinite(s.phase.firstDeg) ? s.phase.firstDeg : 0.0;
    ph1_->setValue(PhaseSteps(std::clamp(first, -kMaxFirstOrderPhase, kMaxFirstOrderPhase)));
    ShowPhases();
    display_->setCurrentIndex(s.magnitude ? 1 : 0);
    freqUnit_->setCurrentIndex(static_cast<int>(s.unit));
    UpdateEnabled();
}

// Keeps at most one entry after the factors, overwriting it when it is there and appending it when
// not. It does not select the entry; callers do that themselves.
void ProcessingPanel::SetTransformSizeEntry(std::size_t size) {
    const QString text = QStringLiteral("SI %1").arg(size);
    // The size travels as item data, which Settings() reads back as qulonglong; the text is only
    // for display.
    const QVariant data = QVariant::fromValue(qulonglong{size});
    if (zeroFill_->count() > kTransformSizeIndex) {
        zeroFill_->setItemText(kTransformSizeIndex, text);
        zeroFill_->setItemData(kTransformSizeIndex, data);
    } else {
        zeroFill_->addItem(text, data);
    }
    zeroFill_->setItemData(kTransformSizeIndex, QStringLiteral("The transform size typed in or the data set's processing used"),
                           Qt::ToolTipRole);
}

void ProcessingPanel::SetDataSet(const io::Acquisition& record, std::size_t values) {
    dsFormat_->setText(record.formatName.empty() ? kNone : Utf8(record.formatName));
    // How a text file was split into columns, and whether it was found or chosen.
    dsFormat_->setToolTip(Utf8(record.layoutDescription));
    if (!record.layoutDescription.empty())
        dsFormat_->setText(dsFormat_->text() + QStringLiteral("\n") + Utf8(record.layoutDescription));
    dsNucleus_->setText(record.nucleus.empty() ? kNone : Utf8(record.nucleus));
    // The carrier's frequency, and that of 0 ppm when the file gives another.
    QString mhzText = record.spectrometerMHz > 0
                          ? QStringLiteral("%1 MHz").arg(record.spectrometerMHz, 0, 'g', 10)
                          : kNone;
    // The second frequency is added only when both are known and they differ.
    if (record.spectrometerMHz > 0 && record.referenceMHz > 0 &&
        record.referenceMHz != record.spectrometerMHz)
        mhzText += QStringLiteral(" (0 ppm at %1 MHz)").arg(record.referenceMHz, 0, 'g', 10);
    dsMHz_->setText(mhzText);
    const bool spectrum = record.domain == io::DataDomain::kFrequency;
    const bool pairs = record.layout == dsp::FidLayout::kComplexPairs;
    // Here `values` counts single numbers, two to each bin or complex point: 8192 values in pairs
    // are shown as 4096 complex points.
    dsPoints_->setText(spectrum ? QStringLiteral("%1 bins").arg(values / 2)
                       : pairs  ? QStringLiteral("%1 complex points").arg(values / 2)
                                : QStringLiteral("%1 values").arg(values));
    const double dwell = record.dwellSeconds;
    const bool knownDwell = dwell > 0 && std::isfinite(dwell);
    dsDwell_->setText(knownDwell ? QStringLiteral("%1 µs").arg(dwell * 1e6, 0, 'g', 8) : kNone);
    QString width = kNone;
    if (knownDwell) {
        // The spectral width is the inverse of the dwell time, and Hz divided by MHz is ppm
        // directly: 10 µs gives 100000.00 Hz, which at 500 MHz is 200.000 ppm.
        width = QStringLiteral("%1 Hz").arg(1.0 / dwell, 0, 'f', 2);
        if (const double mhz = io::ReferenceMHz(record); mhz > 0)
            width += QStringLiteral(" (%1 ppm)").arg(1.0 / dwell / mhz, 0, 'f', 3);
    }
    dsWidth_->setText(width);
    dsGroupDelay_->setText(GroupDelayText(record.groupDelayPoints));
    dsCarrier_->setText(record.carrierPpm ? QStringLiteral("%1 ppm").arg(*record.carrierPpm, 0, 'f', 4) : kNone);
    // Trimmed first, so blank lines at the start do not leave an empty first line. The label takes
    // that line, up to 80 characters, and the tooltip the whole title.
    const QString title = Utf8(record.title).trimmed();
    dsTitle_->setText(title.isEmpty() ? kNone : title.section(QLatin1Char('\n'), 0, 0).left(80));
    dsTitle_->setToolTip(title);
    QStringList warnings;
    for (const std::string& w : record.warnings) warnings << Utf8(w);
    dsWarnings_->setText(warnings.isEmpty() ? QStringLiteral("none")
                         : warnings.size() == 1 ? warnings.constFirst()
                                                : QStringLiteral("%1 (see tooltip)").arg(warnings.size()));
    dsWarnings_->setToolTip(warnings.join(QLatin1Char('\n')));

    SetGroupDelay(record.groupDelayPoints);
    {
        // Removing the selected entry moves the index. Unblocked, the handler would take the new
        // index for a factor the user chose, overwrite heldZeroFill_ and emit processingChanged().
        const QSignalBlocker block(zeroFill_);
        // Noted before the list changes, because afterwards the index no longer tells whether a
        // transform size was in use.
        const bool chosen = zeroFill_->currentIndex() == kTransformSizeIndex;
        if (record.stored && record.stored->params.transformSize > 0) {
            // If the entry was selected it stays selected, and now stands for the new data set's
            // size.
            SetTransformSizeEntry(record.stored->params.transformSize);
        } else if (zeroFill_->count() > kTransformSizeIndex) {
            zeroFill_->removeItem(kTransformSizeIndex);
            // Falls back to the factor in use before the transform size: a held 4 selects index 2.
            if (chosen) zeroFill_->setCurrentIndex(ZeroFillIndex(heldZeroFill_));
        }
    }
    processStored_->setEnabled(record.stored.has_value());
    // Comes last, so that the enabled states are worked out from both the new group delay and the
    // new spectrum flag.
    SetSpectrumOnly(spectrum);
}

// Only the facts and what hangs on them are reset. The settings keep their values, a transform
// size entry stays in the zero fill list, and the group delay box is disabled because no delay is
// known.
void ProcessingPanel::ClearDataSet() {
    for (QLabel* l : {dsFormat_, dsNucleus_, dsMHz_, dsPoints_, dsDwell_, dsWidth_, dsGroupDelay_, dsCarrier_,
                      dsTitle_, dsWarnings_}) {
        l->setText(kNone);
        l->setToolTip({});
    }
    SetGroupDelay(std::nullopt);
    processStored_->setEnabled(false);
    SetSpectrumOnly(false);
}

void ProcessingPanel::SetGroupDelay(std::optional<double> points) {
    // A delay that is not finite counts as none, so Settings() cannot pass it to the processing.
    if (points && !std::isfinite(*points)) points.reset();
    groupDelayPoints_ = points;
    groupDelayValue_->setText(GroupDelayText(points));
    UpdateEnabled();
}

void ProcessingPanel::SetSpectrumOnly(bool spectrumOnly) {
    spectrumOnly_ = spectrumOnly;
    UpdateEnabled();
}

// Sets the states afresh from the held state and the window list, so it can be called at any time
// and as often as needed. Phase, display and axis are left alone, as they apply to a spectrum too.
void ProcessingPanel::UpdateEnabled() {
    // A spectrum read as such has no FID to read otherwise, to window or to
    // fill with zeros.
    const bool fid = !spectrumOnly_;
    // Disabling timeBox_ disables the trace check boxes inside it.
    for (QWidget* w : std::initializer_list<QWidget*>{interpretation_, timeBox_, dc_, window_, firstPoint_, zeroFill_})
        w->setEnabled(fid);
    const dsp::WindowKind kind = WindowOfIndex(window_->currentIndex());
    // kGaussian is the Lorentz-to-Gauss entry, which uses both the line broadening and the Gauss
    // position; the plain Gaussian is kGaussianWidth and uses only its width.
    lb_->setEnabled(fid && (kind == dsp::WindowKind::kExponential || kind == dsp::WindowKind::kGaussian));
    gb_->setEnabled(fid && kind == dsp::WindowKind::kGaussian);
    gw_->setEnabled(fid && kind == dsp::WindowKind::kGaussianWidth);
    shift_->setEnabled(fid && (kind == dsp::WindowKind::kSine || kind == dsp::WindowKind::kSineSquared));
    groupDelay_->setEnabled(fid && groupDelayPoints_.has_value());
    groupDelayValue_->setEnabled(fid);
}

// Copies both sliders into their fields. The fields are blocked, since their handlers would set
// the sliders again and send phaseChanged(); the caller decides whether a signal is due.
void ProcessingPanel::ShowPhases() {
    const QSignalBlocker b0(ph0Value_), b1(ph1Value_);
    ph0Value_->setValue(PhaseDegrees(ph0_));
    ph1Value_->setValue(PhaseDegrees(ph1_));
}

}  // namespace orl
