#include "app/CommandSeam.h"

#include <QAction>
#include <QFile>
#include <QTimer>
#include <QWidget>

void InstallCommandSeam(QWidget* window)
{
    const QString path = QString::fromLocal8Bit(qgetenv("SKERROW_COMMAND_FILE"));
    if (path.isEmpty())
        return;
    auto* poll = new QTimer(window);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, window, [window, path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QFile::remove(path);
        for (const QByteArray& line : lines) {
            const QString name = QString::fromUtf8(line.trimmed());
            if (name.isEmpty())
                continue;
            if (auto* action = window->findChild<QAction*>(name); action && action->isEnabled())
                action->trigger();
        }
    });
    poll->start();
}
