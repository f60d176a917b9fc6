// The inspect window's analysis panel: the plot's tools, the referencing,
// the baseline correction, the peak picking with its table and the readout
// of selected peaks (J couplings, the multiplet's centre), the integrals
// with their table (one of them set to a number of nuclei, the others scaled
// with it), the noise and the signal-to-noise ratio.
//
// The panel owns its controls. State() / SetState() read and set the
// settings it shows (the baseline's and the peaks' controls); SetState tells
// nothing. What the user does is told by the signals; the window changes the
// analysis, makes it anew and hands the result back (ShowResult).
//
// Object names: tools (the tool buttons zoomTool, integrateTool,
// baselineTool, noiseTool, pivotTool, peakTool), setReference,
// referenceText, baselineMethod, baselineOrder, baselineSubtract,
// baselineAuto, clearBaselineRegions, pickPeaks, peakThreshold,
// peakSeparation, noiseText, snText, peakTable, multipletText,
// integralTable, clearIntegrals, exportPeaks, exportIntegrals, analysisNote.
#pragma once

#include <QString>
#include <QWidget>

#include <span>
#include <vector>

#include "analysis/spectrumanalysis.h"
#include "plotview/annotations.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace orl {

class AnalysisPanel : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisPanel(QWidget* parent = nullptr);

    // The baseline's and the peaks' settings as the controls show them,
    // over `base` (its regions, integrals and S/N are kept).
    analysis::AnalysisSettings State(const analysis::AnalysisSettings& base) const;
    void SetState(const analysis::AnalysisSettings& s);

    void SetTool(PlotTool tool);
    PlotTool Tool() const;

    // The tables, the noise and S/N texts of a new result (the tables a
    // moment later while results follow each other fast, as a phase drag
    // makes them). `selectedPeaks` flags the selected rows.
    void ShowResult(const analysis::AnalysisResult& result, const analysis::SpectrumAxis& axis,
                    const std::vector<bool>& selectedPeaks, int selectedIntegral);
    // No analysis (the time view, the magnitude, no data): empty tables and
    // `note` (empty: none) in the note line.
    void ClearResult(const QString& note);
    void SetMultipletText(const QString& text);
    void SetReferenceText(const QString& text);
    // Whether the analysis can run at all (a spectrum's real part is shown).
    void SetAvailable(bool available);

signals:
    void settingsChanged();
    void toolChosen(orl::PlotTool tool);
    void referenceRequested();
    void clearBaselineRegionsRequested();
    void clearIntegralsRequested();
    // The rows of the peak table selected by the user.
    void peakSelectionChanged(std::vector<int> rows);
    void integralSelected(int row);
    // The normalised value of an integral typed in: it becomes the
    // reference with that many nuclei.
    void integralNucleiSet(int row, double nuclei);
    void integralDeleteRequested(int row);
    void exportPeaksRequested();
    void exportIntegralsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillTables();
    void UpdateEnabled();

    QButtonGroup* tools_ = nullptr;
    QPushButton* setReference_ = nullptr;
    QLabel* referenceText_ = nullptr;
    QComboBox* baselineMethod_ = nullptr;
    QSpinBox* baselineOrder_ = nullptr;
    QCheckBox* baselineSubtract_ = nullptr;
    QCheckBox* baselineAuto_ = nullptr;
    QPushButton* clearBaselineRegions_ = nullptr;
    QLabel* baselineChoice_ = nullptr;
    QCheckBox* pickPeaks_ = nullptr;
    QDoubleSpinBox* peakThreshold_ = nullptr;
    QDoubleSpinBox* peakSeparation_ = nullptr;
    QLabel* noiseText_ = nullptr;
    QLabel* snText_ = nullptr;
    QTableWidget* peakTable_ = nullptr;
    QLabel* multipletText_ = nullptr;
    QTableWidget* integralTable_ = nullptr;
    QPushButton* clearIntegrals_ = nullptr;
    QPushButton* exportPeaks_ = nullptr;
    QPushButton* exportIntegrals_ = nullptr;
    QLabel* note_ = nullptr;
    QTimer* tableTimer_ = nullptr;
    bool filling_ = false;

    // What the tables show once the timer fires.
    struct PeakRow {
        double unit, hz, height, widthHz;
        bool selected;
    };
    struct IntegralRow {
        double from, to, value, normalised;
    };
    std::vector<PeakRow> peakRows_;
    std::vector<IntegralRow> integralRows_;
    int selectedIntegral_ = -1;
    bool ppm_ = false;
};

}  // namespace orl
