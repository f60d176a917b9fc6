/*
 * Builds a column of controls for working on a spectrum and shows the results it is handed. What
 * the user does leaves as signals, and the owner answers through ShowResult or ClearResult.
 * ShowResult writes the short texts at once but only stores the rows in peakRows_ and
 * integralRows_; a single-shot timer then lets FillTables rebuild both tables from them. State and
 * SetState translate between controls and settings, with the index in the baseline combo box
 * standing for the method. filling_ and the signal blockers keep the program's own changes from
 * being reported as the user's.
 */
#include "inspect/analysispanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orl {

namespace {

// One button of the tool grid. `name` becomes the button's object name, `text` its caption and
// `tip` its tooltip; all three are read as Latin-1, so characters outside that set would come out
// wrong.
struct ToolEntry {
    PlotTool tool;
    const char* name;
    const char* text;
    const char* tip;
};

// The order here sets only the place in the grid. A button is identified by its PlotTool value, so
// entries can be moved without changing what toolChosen reports.
constexpr ToolEntry kTools[] = {
    {PlotTool::kZoom, "zoomTool", "Zoom", "Drag a rectangle to zoom; click to set the readout's reference (Z)"},
    {PlotTool::kIntegrate, "integrateTool", "Integrate", "Drag over a region to integrate it (I)"},
    {PlotTool::kBaselineRegion, "baselineTool", "Baseline", "Drag over a signal-free region to fit the baseline to (B)"},
    {PlotTool::kNoiseRegion, "noiseTool", "Noise", "Drag over a signal-free region to measure the noise in (N)"},
    {PlotTool::kPivot, "pivotTool", "Pivot", "Click a peak to put the first-order phase's pivot on it (V)"},
    {PlotTool::kSelectPeaks, "peakTool", "Peaks", "Click peaks to select them; Ctrl+click adds (J readout) (K)"},
};

// Makes an empty table whose columns follow `headers` and whose selection goes by whole rows,
// which the selection handlers need because they ask for selectedRows(). The table has no parent
// yet; the layout it is added to gives it one.
QTableWidget* MakeTable(const char* name, const QStringList& headers) {
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()));
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->setVisible(false);
    // The row height follows the font, with four pixels to spare, so the rows stay compact at
    // other font sizes.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setMinimumHeight(110);
    return t;
}

// Makes a right-aligned cell that can be selected but not edited unless `editable` is set. The
// flags are set outright, so an item's default of being editable does not slip through. The table
// takes ownership in setItem.
QTableWidgetItem* Cell(const QString& text, bool editable = false) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    return item;
}

QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }
// Four significant digits, with an exponent where the number is very large or small: 1234567
// becomes 1.235e+06, while 12.3456 becomes 12.35. It suits heights and integrals, which have no
// fixed scale.
QString General(double v) { return QString::number(v, 'g', 4); }

}  // namespace

// Creates all controls with their starting values first and connects those that report settings
// near the end, so that no settingsChanged is emitted while the panel is being built.
AnalysisPanel::AnalysisPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The tools of the plot.
    auto* toolBox = new QGroupBox(QStringLiteral("Plot tool"));
    toolBox->setObjectName(QStringLiteral("tools"));
    auto* toolGrid = new QGridLayout(toolBox);
    tools_ = new QButtonGroup(this);
    tools_->setExclusive(true);
    int n = 0;
    for (const ToolEntry& e : kTools) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(e.name));
        b->setText(QString::fromLatin1(e.text));
        b->setToolTip(QString::fromLatin1(e.tip));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tool's enum value is the button's id, which lets Tool(), SetTool() and the idClicked
        // handler convert by a plain cast.
        tools_->addButton(b, static_cast<int>(e.tool));
        // Three buttons to a row: the fourth, with n = 3, lands in row 1, column 0.
        toolGrid->addWidget(b, n / 3, n % 3);
        ++n;
    }
    tools_->button(static_cast<int>(PlotTool::kZoom))->setChecked(true);
    // idClicked comes from clicks, not from setChecked, so choosing a tool through SetTool does
    // not send toolChosen back to the caller.
    connect(tools_, &QButtonGroup::idClicked, this, [this](int id) { emit toolChosen(static_cast<PlotTool>(id)); });
    column->addWidget(toolBox);

    // Referencing.
    auto* refBox = new QGroupBox(QStringLiteral("Reference"));
    auto* refRow = new QHBoxLayout(refBox);
    referenceText_ = new QLabel(QStringLiteral("—"));
    referenceText_->setObjectName(QStringLiteral("referenceText"));
    referenceText_->setWordWrap(true);
    setReference_ = new QPushButton(QStringLiteral("Set…"));
    setReference_->setObjectName(QStringLiteral("setReference"));
    setReference_->setToolTip(QStringLiteral("Reference the ppm axis on the line at the readout's reference, or "
                                             "right-click a peak"));
    refRow->addWidget(referenceText_, 1);
    refRow->addWidget(setReference_);
    connect(setReference_, &QPushButton::clicked, this, [this] { emit referenceRequested(); });
    column->addWidget(refBox);

    // Baseline.
    auto* baseBox = new QGroupBox(QStringLiteral("Baseline"));
    auto* baseForm = new QFormLayout(baseBox);
    baselineMethod_ = new QComboBox;
    baselineMethod_->setObjectName(QStringLiteral("baselineMethod"));
    // The order of these four entries is a code: State, SetState and UpdateEnabled test for 0 to 3
    // by number. An entry added or moved here must be changed in all three.
    baselineMethod_->addItem(QStringLiteral("None"));
    baselineMethod_->addItem(QStringLiteral("Polynomial"));
    baselineMethod_->addItem(QStringLiteral("Smooth (Whittaker)"));
    baselineMethod_->addItem(QStringLiteral("Automatic"));
    baselineMethod_->setItemData(
        3,
        QStringLiteral("The polynomial of the lowest order that follows the signal-free "
                       "points as closely as the smooth curve, else the smooth curve"),
        Qt::ToolTipRole);
    baselineOrder_ = new QSpinBox;
    baselineOrder_->setObjectName(QStringLiteral("baselineOrder"));
    // A spin box holds its value within its range. An order of 8 given to SetState would be shown
    // as 6, and State would then return 6.
    baselineOrder_->setRange(0, 6);
    baselineOrder_->setValue(3);
    baselineSubtract_ = new QCheckBox(QStringLiteral("Subtract"));
    baselineSubtract_->setObjectName(QStringLiteral("baselineSubtract"));
    baselineSubtract_->setToolTip(QStringLiteral("Off: the fitted baseline is drawn over the spectrum"));
    baselineSubtract_->setChecked(true);
    baselineAuto_ = new QCheckBox(QStringLiteral("Automatic regions"));
    baselineAuto_->setObjectName(QStringLiteral("baselineAuto"));
    baselineAuto_->setChecked(true);
    clearBaselineRegions_ = new QPushButton(QStringLiteral("Clear regions"));
    clearBaselineRegions_->setObjectName(QStringLiteral("clearBaselineRegions"));
    baseForm->addRow(QStringLiteral("Method"), baselineMethod_);
    baseForm->addRow(QStringLiteral("Order"), baselineOrder_);
    auto* baseChecks = new QHBoxLayout;
    baseChecks->addWidget(baselineSubtract_);
    baseChecks->addWidget(baselineAuto_);
    baseForm->addRow(baseChecks);
    baseForm->addRow(clearBaselineRegions_);
    // What the automatic baseline chose, and why.
    baselineChoice_ = new QLabel;
    baselineChoice_->setObjectName(QStringLiteral("baselineChoice"));
    baselineChoice_->setWordWrap(true);
    baseForm->addRow(baselineChoice_);
    column->addWidget(baseBox);

    // Peaks.
    auto* peakBox = new QGroupBox(QStringLiteral("Peaks"));
    auto* peakForm = new QFormLayout(peakBox);
    pickPeaks_ = new QCheckBox(QStringLiteral("Pick peaks"));
    pickPeaks_->setObjectName(QStringLiteral("pickPeaks"));
    peakThreshold_ = new QDoubleSpinBox;
    peakThreshold_->setObjectName(QStringLiteral("peakThreshold"));
    peakThreshold_->setRange(1.0, 100000.0);
    // The box also rounds to its decimals, so a threshold of 5.26 set from outside reads back as
    // 5.3.
    peakThreshold_->setDecimals(1);
    peakThreshold_->setValue(5.5);
    peakThreshold_->setSuffix(QStringLiteral(" σ"));
    peakThreshold_->setToolTip(QStringLiteral("The least height above the local baseline, in noise standard deviations"));
    peakSeparation_ = new QDoubleSpinBox;
    peakSeparation_->setObjectName(QStringLiteral("peakSeparation"));
    peakSeparation_->setRange(0.0, 10000.0);
    peakSeparation_->setDecimals(2);
    peakSeparation_->setSuffix(QStringLiteral(" Hz"));
    peakSeparation_->setToolTip(QStringLiteral("Of two peaks closer than this only the taller is kept"));
    noiseText_ = new QLabel(QStringLiteral("—"));
    noiseText_->setObjectName(QStringLiteral("noiseText"));
    noiseText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    snText_ = new QLabel(QStringLiteral("—"));
    snText_->setObjectName(QStringLiteral("snText"));
    snText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    snText_->setToolTip(QStringLiteral("Peak height / (2 σ of the noise region, a straight line removed)"));
    peakForm->addRow(pickPeaks_);
    peakForm->addRow(QStringLiteral("Threshold"), peakThreshold_);
    peakForm->addRow(QStringLiteral("Min. separation"), peakSeparation_);
    peakForm->addRow(QStringLiteral("Noise σ"), noiseText_);
    peakForm->addRow(QStringLiteral("S/N"), snText_);
    peakTable_ = MakeTable("peakTable", {QStringLiteral("ppm"), QStringLiteral("Hz"), QStringLiteral("height"),
                                         QStringLiteral("width / Hz")});
    peakTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    peakTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    peakForm->addRow(peakTable_);
    multipletText_ = new QLabel;
    multipletText_->setObjectName(QStringLiteral("multipletText"));
    multipletText_->setWordWrap(true);
    multipletText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    peakForm->addRow(multipletText_);
    exportPeaks_ = new QPushButton(QStringLiteral("Export peaks…"));
    exportPeaks_->setObjectName(QStringLiteral("exportPeaks"));
    peakForm->addRow(exportPeaks_);
    column->addWidget(peakBox);

    // Integrals.
    auto* intBox = new QGroupBox(QStringLiteral("Integrals"));
    auto* intColumn = new QVBoxLayout(intBox);
    integralTable_ = MakeTable("integralTable", {QStringLiteral("from"), QStringLiteral("to"),
                                                 QStringLiteral("value"), QStringLiteral("normalised")});
    integralTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers open an editor only on cells that carry the editable flag, which FillTables
    // gives to the last column alone.
    integralTable_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    integralTable_->setToolTip(QStringLiteral("Double-click a normalised value to set that region to a number of "
                                              "nuclei; Delete removes the selected region"));
    // The table receives its key presses before this panel does, so Delete has to be caught on the
    // table itself, in eventFilter.
    integralTable_->installEventFilter(this);
    intColumn->addWidget(integralTable_);
    auto* intButtons = new QHBoxLayout;
    clearIntegrals_ = new QPushButton(QStringLiteral("Clear"));
    clearIntegrals_->setObjectName(QStringLiteral("clearIntegrals"));
    exportIntegrals_ = new QPushButton(QStringLiteral("Export integrals…"));
    exportIntegrals_->setObjectName(QStringLiteral("exportIntegrals"));
    intButtons->addWidget(clearIntegrals_);
    intButtons->addWidget(exportIntegrals_);
    intColumn->addLayout(intButtons);
    column->addWidget(intBox);

    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("analysisNote"));
    note_->setWordWrap(true);
    column->addWidget(note_);
    column->addStretch(1);

    // Results that arrive within these 150 ms share one rebuilding of the tables, which shows the
    // latest of them, because ShowResult replaces the stored rows each time and leaves a running
    // timer alone.
    tableTimer_ = new QTimer(this);
    tableTimer_->setSingleShot(true);
    tableTimer_->setInterval(150);
    connect(tableTimer_, &QTimer::timeout, this, [this] { FillTables(); });

    // Shared by the controls that make up the settings. The enabled states are brought up to date
    // first, so whoever handles settingsChanged finds the panel consistent.
    const auto changed = [this] {
        UpdateEnabled();
        emit settingsChanged();
    };
    connect(baselineMethod_, &QComboBox::currentIndexChanged, this, changed);
    connect(baselineOrder_, &QSpinBox::valueChanged, this, changed);
    connect(baselineSubtract_, &QCheckBox::toggled, this, changed);
    connect(baselineAuto_, &QCheckBox::toggled, this, changed);
    connect(pickPeaks_, &QCheckBox::toggled, this, changed);
    connect(peakThreshold_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(peakSeparation_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(clearBaselineRegions_, &QPushButton::clicked, this, [this] { emit clearBaselineRegionsRequested(); });
    connect(clearIntegrals_, &QPushButton::clicked, this, [this] { emit clearIntegralsRequested(); });
    connect(exportPeaks_, &QPushButton::clicked, this, [this] { emit exportPeaksRequested(); });
    connect(exportIntegrals_, &QPushButton::clicked, this, [this] { emit exportIntegralsRequested(); });
    connect(peakTable_, &QTableWidget::itemSelectionChanged, this, [this] {
        // FillTables clears and restores the selection itself; without this test that could be
        // reported as a choice of the user and set off another round of analysis.
        if (filling_) return;
        std::vector<int> rows;
        for (const QModelIndex& i : peakTable_->selectionModel()->selectedRows()) rows.push_back(i.row());
        // The choice is written back into the stored rows, so a later FillTables that runs without
        // a new result restores it. The table may still show the rows of an older result while the
        // timer runs, hence the check of each row against the size of peakRows_.
        for (PeakRow& r : peakRows_) r.selected = false;
        for (const int r : rows)
            if (r >= 0 && static_cast<std::size_t>(r) < peakRows_.size()) peakRows_[static_cast<std::size_t>(r)].selected = true;
        emit peakSelectionChanged(rows);
    });
    connect(integralTable_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (filling_) return;
        const QModelIndexList rows = integralTable_->selectionModel()->selectedRows();
        // A row of -1 stands for no selection, both in the signal and in selectedIntegral_. The
        // table allows a single row, so the first is the only one.
        selectedIntegral_ = rows.isEmpty() ? -1 : rows.constFirst().row();
        emit integralSelected(selectedIntegral_);
    });
    connect(integralTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Column 3 holds the normalised value, the one cell of a row that can be edited.
        // FillTables sets items as well, and those changes are not input.
        if (filling_ || item->column() != 3) return;
        bool ok = false;
        // A decimal comma is accepted: "3,0" is read as 3.0. The conversion also takes words such
        // as "inf" and "nan", which is why the next test asks for a finite number above 0.
        const double nuclei = item->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && std::isfinite(nuclei) && nuclei > 0) {
            emit integralNucleiSet(item->row(), nuclei);
        } else {
            // The refused text is still in the cell at this point. The timer has FillTables put
            // the stored value back a moment later, and not from within this handler, because
            // setItem deletes the very item that is being handled here. The note stays, as
            // FillTables does not touch it.
            note_->setText(QStringLiteral("'%1' is not a number of nuclei above 0.").arg(item->text()));
            tableTimer_->start();
        }
    });
    // The starting values were set before anything was connected, so the enabled states have to be
    // worked out once by hand.
    UpdateEnabled();
}

// Turns Delete and Backspace on the integral table into integralDeleteRequested for the current
// row. The row itself stays until the owner hands back a result without it. Both keys are consumed
// even when there is no current row; every other event goes on as usual.
bool AnalysisPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == integralTable_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // While a cell is edited its editor has the keys, not the table.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            const int row = integralTable_->currentRow();
            if (row >= 0) emit integralDeleteRequested(row);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Starts from a copy of `base` and overwrites what the controls show, so settings without a
// control here pass through untouched. The signal-to-noise switch is derived: it is on when peaks
// are picked or when `base` holds a noise region.
analysis::AnalysisSettings AnalysisPanel::State(const analysis::AnalysisSettings& base) const {
    analysis::AnalysisSettings s = base;
    const int m = baselineMethod_->currentIndex();
    // Index 0 means no baseline, and so does the -1 of a combo box without a current entry.
    s.baseline.method = m == 1   ? analysis::BaselineMethod::kPolynomial
                        : m == 2 ? analysis::BaselineMethod::kSmooth
                        : m == 3 ? analysis::BaselineMethod::kAutomatic
                                 : analysis::BaselineMethod::kNone;
    s.baseline.order = baselineOrder_->value();
    s.baseline.subtract = baselineSubtract_->isChecked();
    s.baseline.autoRegions = baselineAuto_->isChecked();
    s.peaks.enabled = pickPeaks_->isChecked();
    s.peaks.thresholdSigmas = peakThreshold_->value();
    s.peaks.minSeparationHz = peakSeparation_->value();
    // The S/N with the peaks, or once a noise region is chosen: its automatic
    // noise region costs a search of the baseline regions.
    s.signalToNoise.enabled = s.peaks.enabled || s.signalToNoise.noise.has_value();
    return s;
}

// Puts `s` into the controls without emitting settingsChanged; otherwise showing settings would
// count as changing them. The blockers also silence the `changed` handler, which is why
// UpdateEnabled is called at the end.
void AnalysisPanel::SetState(const analysis::AnalysisSettings& s) {
    const QSignalBlocker b1(baselineMethod_), b2(baselineOrder_), b3(baselineSubtract_), b4(baselineAuto_),
        b5(pickPeaks_), b6(peakThreshold_), b7(peakSeparation_);
    // The reverse of the mapping in State; the two must stay in step.
    baselineMethod_->setCurrentIndex(s.baseline.method == analysis::BaselineMethod::kPolynomial ? 1
                                     : s.baseline.method == analysis::BaselineMethod::kSmooth   ? 2
                                     : s.baseline.method == analysis::BaselineMethod::kAutomatic
                                         ? 3
                                         : 0);
    baselineOrder_->setValue(s.baseline.order);
    baselineSubtract_->setChecked(s.baseline.subtract);
    baselineAuto_->setChecked(s.baseline.autoRegions);
    pickPeaks_->setChecked(s.peaks.enabled);
    peakThreshold_->setValue(s.peaks.thresholdSigmas);
    peakSeparation_->setValue(s.peaks.minSeparationHz);
    UpdateEnabled();
}

// Checks the tool's button, and the exclusive group releases the one checked before. A tool
// without a button has no effect.
void AnalysisPanel::SetTool(PlotTool tool) {
    if (QAbstractButton* b = tools_->button(static_cast<int>(tool))) b->setChecked(true);
}

// One button is checked from the constructor on and the group is exclusive, so there is an id to
// convert.
PlotTool AnalysisPanel::Tool() const { return static_cast<PlotTool>(tools_->checkedId()); }

// Enables only what the current choices use. The order and the automatic regions belong to the
// polynomial method, and clearing regions makes sense there only while they are chosen by hand.
// Subtracting applies to any method but None, and the two peak limits apply while peaks are
// picked. Disabled controls keep their values, and State still reads them.
void AnalysisPanel::UpdateEnabled() {
    const int m = baselineMethod_->currentIndex();
    baselineOrder_->setEnabled(m == 1);
    baselineSubtract_->setEnabled(m != 0);
    baselineAuto_->setEnabled(m == 1);
    clearBaselineRegions_->setEnabled(m == 1 && !baselineAuto_->isChecked());
    peakThreshold_->setEnabled(pickPeaks_->isChecked());
    peakSeparation_->setEnabled(pickPeaks_->isChecked());
}

// Switches the tools and the reference button with the analysis. Zoom is left out because it works
// on any plot. Which tool is checked does not change here.
void AnalysisPanel::SetAvailable(bool available) {
    for (QAbstractButton* b : tools_->buttons())
        if (tools_->id(b) != static_cast<int>(PlotTool::kZoom)) b->setEnabled(available);
    setReference_->setEnabled(available);
}

// Stores the result as rows in display units and writes the texts, which are cheap, right away.
// The tables follow through the timer. The rows are copies, so `result` need not outlive the call.
void AnalysisPanel::ShowResult(const analysis::AnalysisResult& result, const analysis::SpectrumAxis& axis,
                               const std::vector<bool>& selectedPeaks, int selectedIntegral) {
    ppm_ = axis.InPpm();
    peakRows_.clear();
    peakRows_.reserve(result.peaks.size());
    for (std::size_t i = 0; i < result.peaks.size(); ++i) {
        const analysis::Peak& p = result.peaks[i];
        // Peak positions are in points and may be fractional. With hz0 = 1000, dhz = -0.5 and a
        // position of 200.4 the offset is 899.8 Hz; a carrier at 4.7 ppm and 400 MHz makes that
        // 4.7 + 899.8 / 400 = 6.9495 ppm.
        const double hz = axis.hz0 + p.position * axis.dhz;
        // Without a ppm axis the first value is NAN, and FillTables shows a dash for it. The width
        // takes the absolute step, since dhz can be negative. Peaks beyond the end of
        // `selectedPeaks` count as not selected.
        peakRows_.push_back({ppm_ ? axis.carrierPpm + hz / axis.mhz : NAN, hz, p.height,
                             p.widthPoints * std::abs(axis.dhz), i < selectedPeaks.size() && selectedPeaks[i]});
    }
    integralRows_.clear();
    for (const analysis::IntegralResult& r : result.integrals)
        integralRows_.push_back({r.span.from, r.span.to, r.value, r.normalised});
    selectedIntegral_ = selectedIntegral;
    noiseText_->setText(General(result.noiseSigma));
    snText_->setText(result.signalToNoise ? Fixed(*result.signalToNoise, 1) : QStringLiteral("—"));
    const QString choice = QString::fromStdString(result.baselineChoice);
    baselineChoice_->setText(choice.isEmpty() ? QString()
                                              : QStringLiteral("Chosen: %1.").arg(choice));
    note_->clear();
    // A burst of results (a phase drag) fills the tables once it rests.
    if (!tableTimer_->isActive()) tableTimer_->start();
}

// Empties everything at once. The timer is stopped because a pending fill has nothing left to do,
// and FillTables runs directly so that old rows do not linger under the new note.
void AnalysisPanel::ClearResult(const QString& note) {
    peakRows_.clear();
    integralRows_.clear();
    noiseText_->setText(QStringLiteral("—"));
    snText_->setText(QStringLiteral("—"));
    baselineChoice_->clear();
    multipletText_->clear();
    note_->setText(note);
    tableTimer_->stop();
    FillTables();
}

void AnalysisPanel::SetMultipletText(const QString& text) { multipletText_->setText(text); }
void AnalysisPanel::SetReferenceText(const QString& text) { referenceText_->setText(text); }

// Rebuilds both tables from the stored rows and restores the selections. It reads only members, so
// it can run from the timer or directly.
void AnalysisPanel::FillTables() {
    filling_ = true;
    // Resets the flag however the function is left. It is declared before the blockers and so
    // destroyed after them: the tables may signal again before filling_ falls, and anything
    // emitted in between is still ignored.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{filling_};
    const QSignalBlocker b1(peakTable_), b2(integralTable_);
    // Repainting is held back until the rows and the selection are complete, which spares a long
    // peak list a redraw for every cell.
    peakTable_->setUpdatesEnabled(false);
    peakTable_->setRowCount(static_cast<int>(peakRows_.size()));
    peakTable_->clearSelection();
    for (std::size_t i = 0; i < peakRows_.size(); ++i) {
        const PeakRow& r = peakRows_[i];
        const int row = static_cast<int>(i);
        // setItem deletes the cell it replaces, so pointers to items do not survive a fill.
        peakTable_->setItem(row, 0, Cell(ppm_ ? Fixed(r.unit, 4) : QStringLiteral("—")));
        peakTable_->setItem(row, 1, Cell(Fixed(r.hz, 1)));
        peakTable_->setItem(row, 2, Cell(General(r.height)));
        peakTable_->setItem(row, 3, Cell(Fixed(r.widthHz, 2)));
    }
    // Rows are added to the selection one by one through the selection model, so several peaks can
    // stay selected together.
    for (std::size_t i = 0; i < peakRows_.size(); ++i)
        if (peakRows_[i].selected)
            peakTable_->selectionModel()->select(peakTable_->model()->index(static_cast<int>(i), 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    peakTable_->setUpdatesEnabled(true);

    integralTable_->setRowCount(static_cast<int>(integralRows_.size()));
    // Limits in ppm need three decimals, such as 7.265; on the other axes one is enough, such as
    // 1234.5.
    const int decimals = ppm_ ? 3 : 1;
    for (std::size_t i = 0; i < integralRows_.size(); ++i) {
        const IntegralRow& r = integralRows_[i];
        const int row = static_cast<int>(i);
        integralTable_->setItem(row, 0, Cell(Fixed(r.from, decimals)));
        integralTable_->setItem(row, 1, Cell(Fixed(r.to, decimals)));
        integralTable_->setItem(row, 2, Cell(General(r.value)));
        // The only editable cell; its column number must match the one tested in the itemChanged
        // handler.
        integralTable_->setItem(row, 3, Cell(Fixed(r.normalised, 3), true));
    }
    // The stored row can be -1, or lie past the end after integrals have gone; both leave nothing
    // selected.
    if (selectedIntegral_ >= 0 && selectedIntegral_ < integralTable_->rowCount())
        integralTable_->selectRow(selectedIntegral_);
    else
        integralTable_->clearSelection();
}

}  // namespace orl
