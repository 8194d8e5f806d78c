/*
 * Tests the detection settings window built around a TMotionDetector: its captions, sizes, ranges
 * and defaults, its tab order, that user changes are copied into the detector's fields as they
 * happen, that a bad filter number raises a message while the detector keeps its old values, and
 * that Close and Esc only hide it. The fixture creates the application object, then the detector,
 * then the window given that detector; construction links the window back into
 * Detector.DetectionSettings. Key presses reach the controls only after ShowActive has shown the
 * window and made it active.
 */
#include "detector/detectionsettings.h"

#include "tests/support/QtTestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

class DetectionSettingsTest : public ::testing::Test
{
protected:
    // Shown and active, so keys reach it as they reach the user's window.
    void ShowActive()
    {
        Window.ShowSettings();
        QApplication::setActiveWindow(&Window);
        // Activation can lag on some window systems, so this waits up to two seconds and stops the
        // test if it never happens.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 2000));
    }

    // Members start in declaration order, so the QApplication exists before any widget below is
    // built.
    QApplication& App = testenv::App();
    TMotionDetector Detector;
    TFormDetectionSettings Window { &Detector };
};

TEST_F(DetectionSettingsTest, ControlsHaveTheirCaptionsRangesAndDefaults)
{
    EXPECT_EQ(Window.windowTitle(), "Settings");
    EXPECT_EQ(Window.size(), QSize(538, 264));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(Window.minimumSize(), Window.maximumSize());
    EXPECT_FALSE(Window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Window.GroupBox1->title(), "Motion detection options");
    EXPECT_EQ(Window.GroupBox1->size(), QSize(345, 217));
    EXPECT_EQ(Window.GroupBox2->title(), "Filters");
    EXPECT_EQ(Window.GroupBox2->size(), QSize(169, 217));
    EXPECT_LT(Window.GroupBox1->x(), Window.GroupBox2->x());
    EXPECT_EQ(Window.Button1->text(), "Close");

    struct Bar {
        QSlider* Slider;
        int Min, Max, Position;
    };
    // Noise runs 0 to 10 from 2, and the threshold runs 1 to 30 from 12. Page steps of 2 and
    // single steps of 1 give the key results checked later.
    for (const Bar& b : { Bar { Window.tbNoise, 0, 10, 2 }, Bar { Window.tbDetectThreshold, 1, 30, 12 } }) {
        const std::string name = b.Slider->objectName().toStdString();
        EXPECT_EQ(b.Slider->minimum(), b.Min) << name;
        EXPECT_EQ(b.Slider->maximum(), b.Max) << name;
        EXPECT_EQ(b.Slider->value(), b.Position) << name;
        EXPECT_EQ(b.Slider->singleStep(), 1) << name;
        EXPECT_EQ(b.Slider->pageStep(), 2) << name;
        EXPECT_EQ(b.Slider->tickInterval(), 1) << name;
    }
    QStringList items;
    for (int i = 0; i < Window.cmbNeighbors->count(); ++i)
        items << Window.cmbNeighbors->itemText(i);
    EXPECT_EQ(items, (QStringList { "0", "1", "2", "3", "4", "5", "6", "7", "8" }));
    EXPECT_EQ(Window.cmbNeighbors->currentText(), "5");
    EXPECT_EQ(Window.cmbNeighbors->maxVisibleItems(), 9);
    EXPECT_FALSE(Window.cmbNeighbors->isEditable());

    // The numbers are held as text; the emboss 3 and edge 10 shown here reach the detector only
    // when a filter control fires.
    EXPECT_EQ(Window.txtGridWidth->text(), "10");
    EXPECT_EQ(Window.txtGridHeight->text(), "10");
    EXPECT_EQ(Window.txtEmboss->text(), "3");
    EXPECT_EQ(Window.txtEdgeDetect->text(), "10");
    for (QCheckBox* box : { Window.cbEmboss, Window.cbEdgeDetect, Window.cbFilter })
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(Window.cbEmboss->text(), "Emboss:");
    EXPECT_EQ(Window.cbEdgeDetect->text(), "Edge detect:");
    EXPECT_EQ(Window.cbFilter->text(), "Show");

    QStringList labels;
    for (const QLabel* l : Window.findChildren<QLabel*>())
        labels << l->text();
    // The '&' in "n&eighbor" makes Alt+E the access key used later to focus the neighbour list.
    for (const char* text : { "Amount of noise reduction:", "Motion detection areas:", "Width:", "Height:",
             "Required count of changed n&eighbor areas:", "Detection threshold (affects the alarm):" })
        EXPECT_TRUE(labels.contains(text)) << text;

    // The defaults reach the detector only through the start sequence, not the handlers.
    EXPECT_EQ(Detector.FNoiseReductionLevel, 0);
    EXPECT_EQ(Detector.FDetectThreshold, 0);
    EXPECT_EQ(Detector.FNeighborLevel, 0);
    EXPECT_EQ(Detector.FEmbossValue, 0);
    EXPECT_EQ(Detector.FEdgeDetectValue, 0);
    EXPECT_EQ(Detector.DetectionSettings, &Window);
}

TEST_F(DetectionSettingsTest, TabOrderRunsThroughTheLeftGroupThenTheRightThenClose)
{
    std::vector<QWidget*> order;
    // This follows the focus chain round from tbNoise back to itself and keeps only widgets that
    // accept Tab, so labels and group boxes drop out.
    QWidget* w = Window.tbNoise;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != Window.tbNoise);
    const std::vector<QWidget*> expected = { Window.tbNoise, Window.txtGridWidth, Window.txtGridHeight,
        Window.cmbNeighbors, Window.tbDetectThreshold, Window.cbEmboss, Window.txtEmboss, Window.cbEdgeDetect,
        Window.txtEdgeDetect, Window.cbFilter, Window.Button1 };
    EXPECT_EQ(order, expected);
}

TEST_F(DetectionSettingsTest, UserChangesReachTheDetectorAtOnce)
{
    ShowActive();
    // PageUp adds the page step: 2 + 2 = 4. Home gives the minimum 0.
    QTest::keyClick(Window.tbNoise, Qt::Key_PageUp);
    EXPECT_EQ(Detector.FNoiseReductionLevel, 4);
    QTest::keyClick(Window.tbNoise, Qt::Key_Home);
    EXPECT_EQ(Detector.FNoiseReductionLevel, 0);
    // Right adds one step, 12 + 1 = 13, and End jumps to the maximum, 30.
    QTest::keyClick(Window.tbDetectThreshold, Qt::Key_Right);
    EXPECT_EQ(Detector.FDetectThreshold, 13);
    QTest::keyClick(Window.tbDetectThreshold, Qt::Key_End);
    EXPECT_EQ(Detector.FDetectThreshold, 30);

    // The access key of the neighbour list moves the focus to it.
    QTest::keyClick(&Window, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Window.cmbNeighbors);
    // End picks the last item "8" and Home the first "0"; the index reaches the detector as the
    // level.
    QTest::keyClick(Window.cmbNeighbors, Qt::Key_End);
    EXPECT_EQ(Detector.FNeighborLevel, 8);
    QTest::keyClick(Window.cmbNeighbors, Qt::Key_Home);
    EXPECT_EQ(Detector.FNeighborLevel, 0);

    // Every filter control reads all four filter values again.
    Window.cbEmboss->click();
    EXPECT_TRUE(Detector.FEmboss);
    EXPECT_EQ(Detector.FEmbossValue, 3);
    EXPECT_EQ(Detector.FEdgeDetectValue, 10);
    Window.cbEdgeDetect->click();
    EXPECT_TRUE(Detector.FEdgeDetect);
    // setText fires the same change handler as typing, and a negative depth is accepted.
    Window.txtEmboss->setText("-1");
    EXPECT_EQ(Detector.FEmbossValue, -1);
    Window.txtEdgeDetect->setText("25");
    EXPECT_EQ(Detector.FEdgeDetectValue, 25);

    // The cell size waits for its reader; "Show" reaches the paint hook's copy at once.
    Window.txtGridWidth->setText("abc");
    Window.cbFilter->click();
    // The grid width stays 0 because "abc" is not read here.
    EXPECT_EQ(Detector.GridCellWidth, 0);
    EXPECT_TRUE(Window.FilterChecked());
    EXPECT_TRUE(Detector.FShowFiltered);
    EXPECT_EQ(Window.GridWidthText(), "abc");
}

TEST_F(DetectionSettingsTest, BadFilterNumberIsReportedAndTheDetectorKeepsItsValues)
{
    Window.cbEmboss->click();
    // The recorder collects message requests instead of showing them, so nothing blocks the test.
    testenv::TDialogRecorder dialogs;
    // The emboss box is already ticked, but the edge text is read first and fails, so one message
    // appears and the edge gain stays 10.
    Window.txtEdgeDetect->setText("abc");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Text, "'abc' is not a valid integer value");
    EXPECT_EQ(dialogs.Requests[0].Caption, "Skerrow");
    EXPECT_EQ(Detector.FEdgeDetectValue, 10);

    // The edge gain is read before the emboss depth: the switches still apply, the depth waits.
    Window.txtEmboss->setText("7");
    // Both changes read the values again and both fail on the edge text "abc", giving the second
    // and third messages, so the emboss depth stays 3.
    Window.cbEdgeDetect->click();
    ASSERT_EQ(dialogs.Requests.size(), 3u);
    EXPECT_EQ(dialogs.Requests[2].Text, "'abc' is not a valid integer value");
    EXPECT_TRUE(Detector.FEdgeDetect);
    EXPECT_EQ(Detector.FEmbossValue, 3);

    Window.txtEdgeDetect->setText("");
    EXPECT_EQ(dialogs.Requests.back().Text, "'' is not a valid integer value");
    // With a valid edge gain, both pending values apply at once without a new message: the three
    // messages so far plus the one for the empty text make four.
    Window.txtEdgeDetect->setText("12");
    EXPECT_EQ(Detector.FEdgeDetectValue, 12);
    EXPECT_EQ(Detector.FEmbossValue, 7);
    EXPECT_EQ(dialogs.Requests.size(), 4u);
}

TEST_F(DetectionSettingsTest, CloseAndEscHideTheWindowAndItKeepsItsValues)
{
    QWidget owner;
    owner.setGeometry(100, 100, 700, 600);
    owner.show();
    // With an owner, the window is still a top-level window, placed over the owner's centre to
    // within two pixels.
    TFormDetectionSettings window(&Detector, &owner);
    window.ShowSettings();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindow());
    EXPECT_LE((window.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

    window.txtEmboss->setText("5");
    window.Button1->click();
    EXPECT_FALSE(window.isVisible());

    window.ShowSettings();
    // Calling ShowSettings on a window that is already shown leaves it shown, and the text typed
    // before hiding remains.
    window.ShowSettings();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.txtEmboss->text(), "5");
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
    // Esc hides only the settings window; its owner stays visible.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(owner.isVisible());
}

} // namespace
