#pragma once
// The detection-settings window: the detector's parameters and filters, changed while
// the camera runs. Created hidden at start, shown without blocking, never stored.

#include "detector/MotionDetector.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

class TFormDetectionSettings : public QWidget, public TDetectionSettingsSource
{
    Q_OBJECT
public:
    // Detector: the fields the handlers write (the main window); it reads the controls
    // back through this window. Parent: the window it is centred over.
    explicit TFormDetectionSettings(TMotionDetector* Detector, QWidget* parent = nullptr);
    ~TFormDetectionSettings() override;

    // Shows the window without blocking, or brings it forward when it is shown already.
    void ShowSettings();

    std::string GridWidthText() const override;
    std::string GridHeightText() const override;
    bool EdgeDetectChecked() const override;
    bool EmbossChecked() const override;
    std::string EdgeDetectText() const override;
    std::string EmbossText() const override;
    bool FilterChecked() const override;
    int32_t NoisePosition() const override;
    int32_t DetectThresholdPosition() const override;
    std::string NeighborsText() const override;

    void tbNoiseChange(QObject* Sender);
    void tbDetectThresholdChange(QObject* Sender);
    void cmbNeighborsClick(QObject* Sender);
    void FilterUIChanged(QObject* Sender);
    void cbEdgeDetectClick(QObject* Sender);
    void txtEmbossChange(QObject* Sender);
    void txtEdgeDetectChange(QObject* Sender);
    void Button1Click(QObject* Sender);

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QSlider* tbNoise = nullptr;
    QLineEdit* txtGridWidth = nullptr;
    QLineEdit* txtGridHeight = nullptr;
    QComboBox* cmbNeighbors = nullptr;
    QSlider* tbDetectThreshold = nullptr;
    QCheckBox* cbEmboss = nullptr;
    QLineEdit* txtEmboss = nullptr;
    QCheckBox* cbEdgeDetect = nullptr;
    QLineEdit* txtEdgeDetect = nullptr;
    QCheckBox* cbFilter = nullptr;
    QPushButton* Button1 = nullptr;

private:
    void BuildControls();
    void BindHandlers();

    TMotionDetector* FDetector;
    bool FPlaced = false;
};

// The one detection-settings window, created by the entry point after the main window.
extern TFormDetectionSettings* FormDetectionSettings;
