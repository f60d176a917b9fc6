#include "inspect/processingpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace orl {

namespace {

// The phase sliders work in tenths of a degree.
constexpr int kPhaseSteps = 10;

int PhaseSteps(double degrees) { return static_cast<int>(std::lround(degrees * kPhaseSteps)); }

double PhaseDegrees(const QSlider* s) { return s->value() / static_cast<double>(kPhaseSteps); }

int ZeroFillIndex(int factor) { return factor == 4 ? 2 : factor == 2 ? 1 : 0; }

template <class T>
T* Named(T* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    return control;
}

}  // namespace

QString PhaseText(double degrees) { return QString::number(degrees, 'f', 1) + QChar(0x00B0); }

ProcessingPanel::ProcessingPanel(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);

    auto* dataBox = new QGroupBox(QStringLiteral("Data"));
    auto* dataForm = new QFormLayout(dataBox);
    interpretation_ = Named(new QComboBox, "interpretation");
    interpretation_->addItems({QStringLiteral("Complex pairs"), QStringLiteral("As loaded")});
    interpretation_->setToolTip(QStringLiteral("Complex pairs: values 1, 2 are the real and imaginary part of "
                                               "point 1, and so on. As loaded: every value is one real point."));
    dwellUs_ = Named(new QDoubleSpinBox, "dwellUs");
    dwellUs_->setRange(0.001, 1e7);
    dwellUs_->setDecimals(3);
    dwellUs_->setSuffix(QStringLiteral(" µs"));
    dwellUs_->setValue(10.0);
    dwellUs_->setKeyboardTracking(false);
    dwellSeconds_ = dwellUs_->value() / 1e6;
    mhz_ = Named(new QDoubleSpinBox, "mhz");
    mhz_->setRange(0.0, 100000.0);
    mhz_->setDecimals(4);
    mhz_->setSuffix(QStringLiteral(" MHz"));
    mhz_->setSpecialValueText(QStringLiteral("none"));
    mhz_->setKeyboardTracking(false);
    mhz_->setToolTip(QStringLiteral("Spectrometer frequency, for the ppm axis"));
    dataForm->addRow(QStringLiteral("Values:"), interpretation_);
    dataForm->addRow(QStringLiteral("Dwell time:"), dwellUs_);
    dataForm->addRow(QStringLiteral("Spectrometer:"), mhz_);
    col->addWidget(dataBox);

    auto* timeBox = new QGroupBox(QStringLiteral("Time view"));
    auto* timeCol = new QVBoxLayout(timeBox);
    showRe_ = Named(new QCheckBox(QStringLiteral("&Real")), "showRe");
    showIm_ = Named(new QCheckBox(QStringLiteral("&Imaginary")), "showIm");
    showAbs_ = Named(new QCheckBox(QStringLiteral("&Magnitude")), "showAbs");
    for (QCheckBox* c : {showRe_, showIm_, showAbs_}) timeCol->addWidget(c);
    col->addWidget(timeBox);

    auto* specBox = new QGroupBox(QStringLiteral("Spectrum"));
    auto* specForm = new QFormLayout(specBox);
    dc_ = Named(new QCheckBox(QStringLiteral("Remove &DC offset")), "dc");
    lb_ = Named(new QDoubleSpinBox, "lb");
    lb_->setRange(0.0, 1e6);
    lb_->setDecimals(1);
    lb_->setSuffix(QStringLiteral(" Hz"));
    lb_->setKeyboardTracking(false);
    zeroFill_ = Named(new QComboBox, "zeroFill");
    zeroFill_->addItems({QStringLiteral("×1"), QStringLiteral("×2"), QStringLiteral("×4")});
    ph0_ = Named(new QSlider(Qt::Horizontal), "ph0");
    ph1_ = Named(new QSlider(Qt::Horizontal), "ph1");
    ph0Label_ = new QLabel;
    ph1Label_ = new QLabel;
    for (QSlider* s : {ph0_, ph1_}) {
        s->setRange(-180 * kPhaseSteps, 180 * kPhaseSteps);
        s->setSingleStep(kPhaseSteps);
        s->setPageStep(10 * kPhaseSteps);
        s->setTracking(true);
    }
    const auto sliderRow = [](QSlider* s, QLabel* l) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(s, 1);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-180.0°")) + 4);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(l);
        return w;
    };
    autoPhase_ = Named(new QPushButton(QStringLiteral("&Auto phase")), "autoPhase");
    display_ = Named(new QComboBox, "display");
    display_->addItems({QStringLiteral("Real"), QStringLiteral("Magnitude")});
    freqUnit_ = Named(new QComboBox, "freqUnit");
    freqUnit_->addItems({QStringLiteral("Hz"), QStringLiteral("kHz"), QStringLiteral("ppm")});
    specForm->addRow(dc_);
    specForm->addRow(QStringLiteral("Line broadening:"), lb_);
    specForm->addRow(QStringLiteral("Zero fill:"), zeroFill_);
    specForm->addRow(QStringLiteral("Phase 0:"), sliderRow(ph0_, ph0Label_));
    specForm->addRow(QStringLiteral("Phase 1:"), sliderRow(ph1_, ph1Label_));
    specForm->addRow(autoPhase_);
    specForm->addRow(QStringLiteral("Show:"), display_);
    specForm->addRow(QStringLiteral("Axis:"), freqUnit_);
    col->addWidget(specBox);
    col->addStretch(1);

    connect(interpretation_, &QComboBox::currentIndexChanged, this, &ProcessingPanel::dataChanged);
    connect(dwellUs_, &QDoubleSpinBox::valueChanged, this, [this](double us) {
        dwellSeconds_ = us / 1e6;
        emit dataChanged();
    });
    connect(dc_, &QCheckBox::toggled, this, &ProcessingPanel::processingChanged);
    connect(lb_, &QDoubleSpinBox::valueChanged, this, &ProcessingPanel::processingChanged);
    connect(zeroFill_, &QComboBox::currentIndexChanged, this, &ProcessingPanel::processingChanged);
    for (QSlider* s : {ph0_, ph1_}) {
        connect(s, &QSlider::valueChanged, this, [this] {
            ShowPhases();
            emit phaseChanged();
        });
    }
    connect(autoPhase_, &QPushButton::clicked, this, &ProcessingPanel::autoPhaseRequested);
    for (QCheckBox* c : {showRe_, showIm_, showAbs_})
        connect(c, &QCheckBox::toggled, this, &ProcessingPanel::displayChanged);
    connect(freqUnit_, &QComboBox::currentIndexChanged, this, &ProcessingPanel::displayChanged);
    connect(mhz_, &QDoubleSpinBox::valueChanged, this, &ProcessingPanel::displayChanged);
    connect(display_, &QComboBox::currentIndexChanged, this, &ProcessingPanel::spectrumShownChanged);
}

PanelSettings ProcessingPanel::Settings() const {
    PanelSettings s;
    s.pairs = interpretation_->currentIndex() == 0;
    s.dwellSeconds = dwellSeconds_;
    s.mhz = mhz_->value();
    s.showRe = showRe_->isChecked();
    s.showIm = showIm_->isChecked();
    s.showAbs = showAbs_->isChecked();
    s.processing.removeDcOffset = dc_->isChecked();
    s.processing.lineBroadeningHz = lb_->value();
    s.processing.zeroFillFactor = 1 << zeroFill_->currentIndex();
    s.phase = {PhaseDegrees(ph0_), PhaseDegrees(ph1_)};
    s.magnitude = display_->currentIndex() == 1;
    s.unit = static_cast<FreqUnit>(freqUnit_->currentIndex());
    return s;
}

void ProcessingPanel::SetSettings(const PanelSettings& s) {
    const QSignalBlocker b1(interpretation_), b2(dwellUs_), b3(mhz_), b4(showRe_), b5(showIm_), b6(showAbs_),
        b7(dc_), b8(lb_), b9(zeroFill_), b10(ph0_), b11(ph1_), b12(display_), b13(freqUnit_);
    interpretation_->setCurrentIndex(s.pairs ? 0 : 1);
    if (s.dwellSeconds > 0 && std::isfinite(s.dwellSeconds)) {
        dwellSeconds_ = s.dwellSeconds;
        dwellUs_->setValue(s.dwellSeconds * 1e6);
    }
    mhz_->setValue(s.mhz);
    showRe_->setChecked(s.showRe);
    showIm_->setChecked(s.showIm);
    showAbs_->setChecked(s.showAbs);
    dc_->setChecked(s.processing.removeDcOffset);
    lb_->setValue(s.processing.lineBroadeningHz);
    zeroFill_->setCurrentIndex(ZeroFillIndex(s.processing.zeroFillFactor));
    ph0_->setValue(PhaseSteps(s.phase.zeroDeg));
    ph1_->setValue(PhaseSteps(s.phase.firstDeg));
    ShowPhases();
    display_->setCurrentIndex(s.magnitude ? 1 : 0);
    freqUnit_->setCurrentIndex(static_cast<int>(s.unit));
}

void ProcessingPanel::ShowPhases() {
    ph0Label_->setText(PhaseText(PhaseDegrees(ph0_)));
    ph1Label_->setText(PhaseText(PhaseDegrees(ph1_)));
}

}  // namespace orl
