/*
 * The detector's settings window. It builds the controls with their defaults, serves their values
 * to the detector through TDetectionSettingsSource, and registers itself as the detector's
 * DetectionSettings. Each control's change handler writes the new value into the detector's
 * atomics, or makes the detector read all four filter values again. Handlers are wrapped in
 * ui::Guarded, so a bad entry is reported and the window stays usable.
 */
#include "detector/detectionsettings.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Placement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

// Cleared by the destructor when it points at the window being destroyed.
TFormDetectionSettings* FormDetectionSettings = nullptr;

namespace
{

// A horizontal slider with one tick per value; the arrow keys move it by 1 and page keys by 2.
QSlider* makeTrackBar(QWidget* parent, const char* name, int min, int max, int position)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(min, max);
    bar->setSingleStep(1);
    bar->setPageStep(2);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(1);
    bar->setValue(position);
    return bar;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const char* text)
{
    auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The text of an edit as a std::string, for the whole-number parsing on the detector's side.
std::string textOf(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

} // namespace

// A fixed-size dialog window with only a title, system menu and close button.
TFormDetectionSettings::TFormDetectionSettings(TMotionDetector* Detector, QWidget* parent)
    : QWidget(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , FDetector(Detector)
{
    setObjectName(QStringLiteral("FormDetectionSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    BuildControls();
    setFixedSize(538, 264);
    // The defaults are in place before the handlers are bound, so they do not run for them.
    BindHandlers();
    // From here on, the detector reads its settings from this window's controls.
    if (FDetector)
        FDetector->DetectionSettings = this;
}

TFormDetectionSettings::~TFormDetectionSettings()
{
    if (FormDetectionSettings == this)
        FormDetectionSettings = nullptr;
}

void TFormDetectionSettings::BuildControls()
{
    GroupBox1 = new QGroupBox(QStringLiteral("Motion detection options"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The group boxes are placed at fixed positions that match the fixed window size.
    GroupBox1->setGeometry(8, 8, 345, 217);
    GroupBox2 = new QGroupBox(QStringLiteral("Filters"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(361, 8, 169, 217);

    auto* left = new QVBoxLayout(GroupBox1);
    left->setSpacing(2);
    left->addWidget(new QLabel(QStringLiteral("Amount of noise reduction:"), GroupBox1));
    // Noise 0 to 10, default 2: a cell counts as moved when its two means differ by more than this
    // level, so at 2 it takes a difference of 3.
    tbNoise = makeTrackBar(GroupBox1, "tbNoise", 0, 10, 2);
    left->addWidget(tbNoise);

    left->addWidget(new QLabel(QStringLiteral("Motion detection areas:"), GroupBox1));
    auto* grid = new QHBoxLayout();
    // Cells are 10 by 10 pixels by default.
    txtGridWidth = makeEdit(GroupBox1, "txtGridWidth", "10");
    txtGridHeight = makeEdit(GroupBox1, "txtGridHeight", "10");
    auto* widthLabel = new QLabel(QStringLiteral("Width:"), GroupBox1);
    widthLabel->setBuddy(txtGridWidth);
    auto* heightLabel = new QLabel(QStringLiteral("Height:"), GroupBox1);
    heightLabel->setBuddy(txtGridHeight);
    grid->addWidget(widthLabel);
    grid->addWidget(txtGridWidth);
    grid->addSpacing(12);
    grid->addWidget(heightLabel);
    grid->addWidget(txtGridHeight);
    grid->addStretch();
    left->addLayout(grid);

    auto* neighbors = new QHBoxLayout();
    cmbNeighbors = new QComboBox(GroupBox1);
    cmbNeighbors->setObjectName(QStringLiteral("cmbNeighbors"));
    // 0 to 8, the number of neighbours a cell can have; index 5 makes "5" the default.
    for (int i = 0; i <= 8; ++i)
        cmbNeighbors->addItem(QString::number(i));
    cmbNeighbors->setMaxVisibleItems(9);
    cmbNeighbors->setCurrentIndex(5);
    auto* neighborsLabel = new QLabel(QStringLiteral("Required count of changed n&eighbor areas:"), GroupBox1);
    neighborsLabel->setObjectName(QStringLiteral("LabelNeighbors"));
    neighborsLabel->setBuddy(cmbNeighbors);
    neighbors->addWidget(neighborsLabel);
    neighbors->addWidget(cmbNeighbors);
    neighbors->addStretch();
    left->addLayout(neighbors);

    left->addWidget(new QLabel(QStringLiteral("Detection threshold (affects the alarm):"), GroupBox1));
    // From 1 to 30 selected cells, default 12; detection takes more selected cells than this.
    tbDetectThreshold = makeTrackBar(GroupBox1, "tbDetectThreshold", 1, 30, 12);
    left->addWidget(tbDetectThreshold);
    left->addStretch();

    auto* right = new QGridLayout(GroupBox2);
    cbEmboss = makeCheckBox(GroupBox2, "cbEmboss", "Emboss:");
    // Default strengths: emboss 3, edge detect 10; both filters start switched off.
    txtEmboss = makeEdit(GroupBox2, "txtEmboss", "3");
    cbEdgeDetect = makeCheckBox(GroupBox2, "cbEdgeDetect", "Edge detect:");
    txtEdgeDetect = makeEdit(GroupBox2, "txtEdgeDetect", "10");
    cbFilter = makeCheckBox(GroupBox2, "cbFilter", "Show");
    right->addWidget(cbEmboss, 0, 0);
    right->addWidget(txtEmboss, 0, 1);
    right->addWidget(cbEdgeDetect, 1, 0);
    right->addWidget(txtEdgeDetect, 1, 1);
    right->addWidget(cbFilter, 2, 0, 1, 2);
    right->setRowStretch(3, 1);

    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(455, 233, 75, 25);

    // Esc presses "Close".
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut belongs to this window, so Esc closes only this window.
    connect(escape, &QShortcut::activated, Button1, &QPushButton::click);

    setTabOrder(tbNoise, txtGridWidth);
    setTabOrder(txtGridWidth, txtGridHeight);
    setTabOrder(txtGridHeight, cmbNeighbors);
    setTabOrder(cmbNeighbors, tbDetectThreshold);
    setTabOrder(tbDetectThreshold, cbEmboss);
    setTabOrder(cbEmboss, txtEmboss);
    setTabOrder(txtEmboss, cbEdgeDetect);
    setTabOrder(cbEdgeDetect, txtEdgeDetect);
    setTabOrder(txtEdgeDetect, cbFilter);
    setTabOrder(cbFilter, Button1);
}

void TFormDetectionSettings::BindHandlers()
{
    // Guarded: a failure is shown in the error box and the window goes on.
    connect(tbNoise, &QSlider::valueChanged, this, ui::Guarded([this] { tbNoiseChange(tbNoise); }));
    connect(tbDetectThreshold, &QSlider::valueChanged, this,
        ui::Guarded([this] { tbDetectThresholdChange(tbDetectThreshold); }));
    // activated: only a choice of the user, not the program's own selection.
    connect(cmbNeighbors, &QComboBox::activated, this, ui::Guarded([this] { cmbNeighborsClick(cmbNeighbors); }));
    // Every filter control ends in the detector reading all four filter values again, so the
    // values never go out of step with each other.
    connect(cbEmboss, &QCheckBox::toggled, this, ui::Guarded([this] { FilterUIChanged(cbEmboss); }));
    connect(cbEdgeDetect, &QCheckBox::toggled, this, ui::Guarded([this] { cbEdgeDetectClick(cbEdgeDetect); }));
    connect(txtEmboss, &QLineEdit::textChanged, this, ui::Guarded([this] { txtEmbossChange(txtEmboss); }));
    connect(txtEdgeDetect, &QLineEdit::textChanged, this, ui::Guarded([this] { txtEdgeDetectChange(txtEdgeDetect); }));
    connect(Button1, &QPushButton::clicked, this, ui::Guarded([this] { Button1Click(Button1); }));
    // "Show" has no handler of its own: the detector keeps a copy for the paint hook's thread.
    connect(cbFilter, &QCheckBox::toggled, this, [this](bool checked) {
        if (FDetector)
            FDetector->FShowFiltered = checked;
    });
}

void TFormDetectionSettings::ShowSettings()
{
    ui::ShowModeless(this, FPlaced);
}

std::string TFormDetectionSettings::GridWidthText() const
{
    return textOf(txtGridWidth);
}
std::string TFormDetectionSettings::GridHeightText() const
{
    return textOf(txtGridHeight);
}
bool TFormDetectionSettings::EdgeDetectChecked() const
{
    return cbEdgeDetect->isChecked();
}
bool TFormDetectionSettings::EmbossChecked() const
{
    return cbEmboss->isChecked();
}
std::string TFormDetectionSettings::EdgeDetectText() const
{
    return textOf(txtEdgeDetect);
}
std::string TFormDetectionSettings::EmbossText() const
{
    return textOf(txtEmboss);
}
bool TFormDetectionSettings::FilterChecked() const
{
    return cbFilter->isChecked();
}
// The slider's position is passed on as it is; the detector compares means and counts against it
// directly.
int32_t TFormDetectionSettings::NoisePosition() const
{
    return tbNoise->value();
}
int32_t TFormDetectionSettings::DetectThresholdPosition() const
{
    return tbDetectThreshold->value();
}
std::string TFormDetectionSettings::NeighborsText() const
{
    // The item text is always one of "0" to "8", the only items the box is given.
    return cmbNeighbors->currentText().toStdString();
}

void TFormDetectionSettings::tbNoiseChange(QObject*)
{
    if (FDetector)
        FDetector->FNoiseReductionLevel = tbNoise->value();
}

void TFormDetectionSettings::tbDetectThresholdChange(QObject*)
{
    if (FDetector)
        FDetector->FDetectThreshold = tbDetectThreshold->value();
}

void TFormDetectionSettings::cmbNeighborsClick(QObject*)
{
    if (FDetector)
        FDetector->FNeighborLevel = rtl::StrToInt(NeighborsText());
}

// Throws rtl::EConvertError when either filter text is not a whole number; the Guarded wrapper
// shows it.
void TFormDetectionSettings::FilterUIChanged(QObject*)
{
    if (FDetector)
        FDetector->FilterUIChanged(nullptr);
}

void TFormDetectionSettings::cbEdgeDetectClick(QObject*)
{
    FilterUIChanged(nullptr);
}

void TFormDetectionSettings::txtEmbossChange(QObject*)
{
    FilterUIChanged(nullptr);
}

void TFormDetectionSettings::txtEdgeDetectChange(QObject*)
{
    FilterUIChanged(nullptr);
}

void TFormDetectionSettings::Button1Click(QObject*)
{
    // close() hides the window; ShowSettings can show it again.
    close();
}
