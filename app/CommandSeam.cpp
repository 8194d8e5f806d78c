#include "app/CommandSeam.h"

#include "app/main.h"
#include "platform/os/DataFile.h"
#include "platform/ui/Memo.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace
{

QWidget* findWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// What the seam has seen: the status texts, and the commands a modal window refused.
struct TSeamLog {
    QStringList History;
    QStringList Refused;
};

// Whether real input could reach the window now: no modal window is open, or the window
// is that modal window or one of its own windows.
bool reachable(const QWidget* window)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || window == modal)
        return true;
    const QWindow* blocking = modal->windowHandle();
    const QWindow* target = window->windowHandle();
    return blocking && target && blocking->isAncestorOf(target, QWindow::IncludeTransients);
}

// "WINDOW.WIDGET": an enabled control of that name in that window, else null.
template <class T> T* findControl(const QString& path)
{
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0)
        return nullptr;
    QWidget* window = findWindow(path.left(dot));
    if (!window)
        return nullptr;
    T* control = window->findChild<T*>(path.mid(dot + 1));
    return control && control->isEnabled() ? control : nullptr;
}

QString joined(const QStringList& items)
{
    QStringList cleaned;
    for (const QString& item : items)
        cleaned << QString(item).replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    return cleaned.join(u'\t');
}

void writeState(QWidget* window, const TSeamLog& log, const QString& path)
{
    QStringList lines;
    auto* bar = window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    lines << QStringLiteral("status=") + joined({ bar ? bar->currentMessage() : QString() });
    lines << QStringLiteral("history=") + joined(log.History);
    lines << QStringLiteral("refused=") + joined(log.Refused);
    if (auto* combo = window->findChild<QComboBox*>(QStringLiteral("cmbCameras"))) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        lines << QStringLiteral("cameras=") + joined(items);
        lines << QStringLiteral("camera=") + joined({ combo->currentText() });
        lines << QStringLiteral("cameraEnabled=") + QString::number(combo->isEnabled() ? 1 : 0);
    }
    if (auto* form = qobject_cast<TAppForm*>(window))
        lines << QStringLiteral("detected=") + QString::number(form->FDetected.load() ? 1 : 0);
    if (auto* view = window->findChild<QWidget*>(QStringLiteral("RVCamView1"))) {
        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        lines << QStringLiteral("view=%1,%2,%3,%4")
                     .arg(origin.x())
                     .arg(origin.y())
                     .arg(view->width())
                     .arg(view->height());
    }
    if (auto* item = window->findChild<QAction*>(QStringLiteral("UpdateNotifications1")))
        lines << QStringLiteral("updateMenu=%1,%2").arg(item->isEnabled() ? 1 : 0).arg(item->isChecked() ? 1 : 0);
    QString notice;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"NewVer" && w->isVisible())
            notice = QStringLiteral("%1,%2,%3,%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
    lines << QStringLiteral("notice=") + notice;
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            titles << w->windowTitle();
    lines << QStringLiteral("windows=") + joined(titles);
    lines << QStringLiteral("pid=") + QString::number(QCoreApplication::applicationPid());

    try {
        os::ReplaceFile(path, (lines.join(u'\n') + u'\n').toUtf8(), os::TFileAccess::Shared);
    } catch (const os::EFileError&) {
        // The test that asked reads no state and says so.
    }
}

// The widget's rectangle on the screen, "x,y,width,height", written whole to path.
void writeGeometry(const QWidget* widget, const QString& path)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QString text
        = QStringLiteral("%1,%2,%3,%4\n").arg(origin.x()).arg(origin.y()).arg(widget->width()).arg(widget->height());
    try {
        os::ReplaceFile(path, text.toUtf8(), os::TFileAccess::Shared);
    } catch (const os::EFileError&) {
        // As for the state: the test that asked finds no file.
    }
}

// A left button press and release in the middle of the widget, as a user's click.
void pressLeft(QWidget* widget)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Presses the button of that caption (accelerator marks ignored) in a visible message box;
// false when only a box that a modal window blocks has one.
bool answerMessageBox(const QString& caption)
{
    bool blocked = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible())
            continue;
        for (QAbstractButton* button : box->buttons()) {
            if (!button->isEnabled() || QString(button->text()).remove(u'&') != caption)
                continue;
            if (!reachable(box)) {
                blocked = true;
                continue;
            }
            button->click();
            return true;
        }
    }
    return !blocked;
}

void runCommand(QWidget* window, TSeamLog& log, const QString& line)
{
    const qsizetype space = line.indexOf(u' ');
    const QString verb = space < 0 ? line : line.left(space);
    const QString rest = space < 0 ? QString() : line.mid(space + 1);
    const qsizetype space2 = rest.indexOf(u' ');
    const QString target = space2 < 0 ? rest : rest.left(space2);
    const QString argument = space2 < 0 ? QString() : rest.mid(space2 + 1);
    // A target that a modal window blocks takes no input, as for a user; the state says so.
    const auto reach = [&](const QWidget* widget) {
        if (!widget)
            return false;
        if (reachable(widget->window()))
            return true;
        log.Refused << line;
        return false;
    };

    if (verb == u"click") {
        if (auto* button = findControl<QAbstractButton>(target); reach(button))
            button->click();
    } else if (verb == u"check") {
        auto* box = findControl<QAbstractButton>(target);
        if (reach(box) && box->isCheckable() && box->isChecked() != (argument == u"on"))
            box->click();
    } else if (verb == u"text") {
        if (auto* edit = findControl<QLineEdit>(target)) {
            if (reach(edit))
                edit->setText(argument);
        } else if (auto* memo = findControl<ui::TMemo>(target)) {
            if (reach(memo))
                memo->SetText(QString(argument).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
        } else if (auto* plain = findControl<QPlainTextEdit>(target)) {
            if (reach(plain))
                plain->setPlainText(QString(argument).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
        } else if (auto* rich = findControl<QTextEdit>(target); reach(rich)) {
            rich->setPlainText(QString(argument).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
        }
    } else if (verb == u"press") {
        if (auto* widget = findControl<QWidget>(target); reach(widget))
            pressLeft(widget);
    } else if (verb == u"answer") {
        if (!answerMessageBox(rest))
            log.Refused << line;
    } else if (verb == u"choose") {
        auto* combo = findControl<QComboBox>(target);
        bool ok = false;
        const int index = argument.toInt(&ok);
        if (combo && ok && index >= 0 && index < combo->count() && reach(combo)) {
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        }
    } else if (verb == u"value") {
        auto* slider = findControl<QAbstractSlider>(target);
        bool ok = false;
        const int value = argument.toInt(&ok);
        if (slider && ok && reach(slider))
            slider->setValue(value);
    } else if (verb == u"close") {
        if (QWidget* w = findWindow(target); reach(w))
            w->close();
    } else if (verb == u"geometry") {
        const QWidget* widget = target.contains(u'.') ? findControl<QWidget>(target) : findWindow(target);
        if (widget && !argument.isEmpty())
            writeGeometry(widget, argument);
    } else if (verb == u"state") {
        writeState(window, log, rest);
    } else if (auto* action = window->findChild<QAction*>(line);
               action && (action->isEnabled() || !action->isVisible()) && reach(window)) {
        // A hidden item counts as disabled, yet trigger() refuses only one disabled on purpose.
        action->trigger();
    }
}

} // namespace

void InstallCommandSeam(QWidget* window)
{
    const QString path = QString::fromLocal8Bit(qgetenv("SKERROW_COMMAND_FILE"));
    if (path.isEmpty())
        return;
    auto log = std::make_shared<TSeamLog>();
    if (auto* bar = window->findChild<QStatusBar*>(QStringLiteral("StatusBar1")))
        QObject::connect(bar, &QStatusBar::messageChanged, window, [log](const QString& text) {
            if (!text.isEmpty())
                log->History << text;
        });
    const auto readCommands = [window, path, log] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QFile::remove(path);
        for (const QByteArray& line : lines) {
            // Only the line end is cut off: an edit's new text may end in blanks.
            QByteArray command = line;
            if (command.endsWith('\r'))
                command.chop(1);
            // Queued, so that a command opening a modal window returns to the poll at
            // once: the later commands then run inside that window's own event loop.
            if (!command.trimmed().isEmpty())
                QTimer::singleShot(
                    0, window, [window, log, text = QString::fromUtf8(command)] { runCommand(window, *log, text); });
        }
    };
    // The folder is watched, so an idle seam costs nothing; a change is read a moment
    // later, giving a writer that does not rename its file into place time to finish.
    // The slow poll catches what a watch misses.
    auto* settle = new QTimer(window);
    settle->setSingleShot(true);
    settle->setInterval(20);
    QObject::connect(settle, &QTimer::timeout, window, readCommands);
    auto* watcher = new QFileSystemWatcher(window);
    const bool watched = watcher->addPath(QFileInfo(path).absolutePath());
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, settle, [settle] {
        if (!settle->isActive())
            settle->start();
    });
    auto* poll = new QTimer(window);
    poll->setInterval(watched ? 500 : 50);
    QObject::connect(poll, &QTimer::timeout, window, readCommands);
    poll->start();
    QTimer::singleShot(0, window, readCommands); // a file written before the watch began
}
