/*
 * Shows a modal form of the V4L2 controls of the camera's chosen webcam. Execute takes the node at
 * VideoDeviceIndex from ListCaptureNodes, opens a TV4l2Device on its path and hands it to
 * TWebcamSettingsForm, which builds one editor per control and keeps them in FRows. Each edit
 * writes one value to the device, then ShowAll reads every control back, so the editors show what
 * the driver kept. Editors are refreshed with their signals blocked, so a refresh never writes to
 * the device.
 */
#include "platform/camera/RVWebCamDialog.h"

#include "platform/camera/RVCamera.h"
#include "platform/camera/V4l2Device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

class TWebcamSettingsForm : public QDialog
{
public:
    // The form keeps only a reference to the device, so the device must outlive it; Execute
    // creates both as locals, with the device first.
    TWebcamSettingsForm(TV4l2Device& device, const QString& name, QWidget* parent)
        : QDialog(parent)
        , FDevice(device)
    {
        setObjectName("WebcamSettings");
        setWindowTitle(QStringLiteral("Webcam Settings - %1").arg(name));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        auto* area = new QScrollArea(this);
        area->setWidgetResizable(true);
        auto* page = new QWidget(area);
        auto* form = new QFormLayout(page);
        for (TV4l2Control& control : FDevice.Controls())
            AddRow(*form, std::move(control));
        if (FRows.empty())
            form->addRow(new QLabel(QStringLiteral("This webcam has no adjustable settings."), page));
        area->setWidget(page);
        layout->addWidget(area);
        FStatus = new QLabel(this);
        FStatus->setObjectName("Status");
        FStatus->setWordWrap(true);
        layout->addWidget(FStatus);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        QPushButton* defaults = buttons->addButton(QStringLiteral("Defaults"), QDialogButtonBox::ResetRole);
        defaults->setObjectName("ButtonDefaults");
        connect(defaults, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        ShowAll();
        // Height grows by 40 per row from 120 and stops at 640: five rows give 320, and thirteen
        // or more give 640.
        resize(480, std::min(640, 120 + 40 * static_cast<int>(FRows.size())));
    }

private:
    // Rows live on the heap so the pointer r captured by the editors' handlers stays valid while
    // FRows grows.
    struct Row {
        TV4l2Control Control;
        QWidget* Editor = nullptr;
        QLabel* Value = nullptr;
    };

    void AddRow(QFormLayout& form, TV4l2Control control)
    {
        auto row = std::make_unique<Row>();
        row->Control = std::move(control);
        Row* r = row.get();
        const TV4l2Control& c = r->Control;
        const QString name = QString::fromUtf8(c.Name.c_str());
        QWidget* field = nullptr;
        switch (c.Type) {
        case TV4l2Control::Kind::Integer: {
            field = new QWidget;
            auto* line = new QHBoxLayout(field);
            line->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal, field);
            slider->setRange(c.Minimum, c.Maximum);
            slider->setSingleStep(c.Step);
            // Some controls span the whole 32-bit range.
            const int64_t tenth = (static_cast<int64_t>(c.Maximum) - c.Minimum) / 10;
            // The page step is a tenth of the range, kept between Step and INT32_MAX: 0..255 with
            // step 1 gives 25.
            slider->setPageStep(static_cast<int>(std::clamp<int64_t>(tenth, c.Step, INT32_MAX)));
            r->Value = new QLabel(field);
            r->Value->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-00000000")));
            line->addWidget(slider, 1);
            line->addWidget(r->Value);
            // Slider positions are snapped to the control's step grid before they are written.
            connect(slider, &QSlider::valueChanged, this, [this, r](int value) { Apply(*r, Snap(r->Control, value)); });
            r->Editor = slider;
            break;
        }
        case TV4l2Control::Kind::Boolean: {
            auto* box = new QCheckBox;
            connect(box, &QCheckBox::toggled, this, [this, r](bool on) { Apply(*r, on ? 1 : 0); });
            field = r->Editor = box;
            break;
        }
        case TV4l2Control::Kind::Menu:
        case TV4l2Control::Kind::IntegerMenu: {
            auto* combo = new QComboBox;
            // Each item's data is its menu index, which Show later finds with findData.
            for (const auto& [index, text] : c.MenuItems)
                combo->addItem(QString::fromUtf8(text.c_str()), index);
            connect(combo, &QComboBox::currentIndexChanged, this, [this, r, combo](int i) {
                // An index of -1 means no item is chosen, and nothing is written.
                if (i >= 0)
                    Apply(*r, combo->itemData(i).toInt());
            });
            field = r->Editor = combo;
            break;
        }
        case TV4l2Control::Kind::Button: {
            auto* button = new QPushButton(name);
            connect(button, &QPushButton::clicked, this, [this, r] { Apply(*r, 1); });
            field = r->Editor = button;
            break;
        }
        }
        r->Editor->setObjectName(name);
        // A button shows its name on itself, so its row gets no label.
        form.addRow(c.Type == TV4l2Control::Kind::Button ? QString() : name, field);
        FRows.push_back(std::move(row));
    }

    static int32_t Snap(const TV4l2Control& c, int32_t value)
    {
        // Rounds to the nearest step counted from Minimum, then clamps. With Minimum 0 and Step
        // 10, 14 gives (14 + 5) / 10 = 1, so 10, and 15 gives 2, so 20.
        const int64_t steps = (static_cast<int64_t>(value) - c.Minimum + c.Step / 2) / c.Step;
        return static_cast<int32_t>(std::clamp<int64_t>(c.Minimum + steps * c.Step, c.Minimum, c.Maximum));
    }

    void Apply(Row& row, int32_t value)
    {
        try {
            // A failure only shows its message; the editors are redrawn from the device either
            // way.
            FDevice.Set(row.Control.Id, value);
            FStatus->clear();
        } catch (const std::exception& e) {
            FStatus->setText(QString::fromUtf8(e.what()));
        }
        // The driver may have rounded the value, and other controls may now be automatic.
        ShowAll();
    }

    void RestoreDefaults()
    {
        QString failed;
        for (const auto& row : FRows) {
            const TV4l2Control& c = row->Control;
            // Buttons and read-only controls are skipped. Only the last failure's message is kept,
            // and the status is cleared when none fails.
            if (c.Type == TV4l2Control::Kind::Button || c.ReadOnly)
                continue;
            try {
                FDevice.Set(c.Id, c.Default);
            } catch (const std::exception& e) {
                failed = QString::fromUtf8(e.what());
            }
        }
        FStatus->setText(failed);
        ShowAll();
    }

    void ShowAll()
    {
        for (const auto& row : FRows)
            Show(*row);
    }

    void Show(Row& row)
    {
        TV4l2Control& c = row.Control;
        // Refresh runs before the flags are read, so the enabled state follows the control as
        // refreshed.
        FDevice.Refresh(c);
        row.Editor->setEnabled(!c.ReadOnly && !c.Inactive);
        if (c.Type == TV4l2Control::Kind::Button)
            return;
        int32_t value = c.Default;
        try {
            value = FDevice.Get(c.Id);
        } catch (const std::exception&) {
            // A control that cannot be read shows its default.
        }
        // Without the blocker, setting the editor would fire its handler and write the value back
        // through Apply, which calls ShowAll again.
        const QSignalBlocker quiet(row.Editor);
        if (auto* slider = qobject_cast<QSlider*>(row.Editor)) {
            slider->setValue(value);
            row.Value->setText(QString::number(value));
        } else if (auto* box = qobject_cast<QCheckBox*>(row.Editor)) {
            box->setChecked(value != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(row.Editor)) {
            // A value missing from the menu gives findData -1, leaving no item chosen.
            combo->setCurrentIndex(combo->findData(value));
        }
    }

    TV4l2Device& FDevice;
    std::vector<std::unique_ptr<Row>> FRows;
    QLabel* FStatus = nullptr;
};

} // namespace

TRVWebCamDialog::TRVWebCamDialog(QObject* parent)
    : QObject(parent)
{
}

bool TRVWebCamDialog::Execute()
{
    // Returns false without showing anything when no webcam camera is set, or when its index is
    // negative or beyond the device list.
    if (!Camera || Camera->DeviceType != rvdtWebCamera || Camera->VideoDeviceIndex < 0)
        return false;
    const std::vector<TV4l2Node> nodes = ListCaptureNodes();
    const auto index = static_cast<size_t>(Camera->VideoDeviceIndex);
    if (index >= nodes.size())
        return false;
    TV4l2Device device(nodes[index].Path);
    TWebcamSettingsForm form(device, QString::fromUtf8(nodes[index].Name.c_str()), qobject_cast<QWidget*>(parent()));
    // Blocks until the form closes; true is returned however it was closed.
    form.exec();
    return true;
}
