#pragma once
// SIGTERM, SIGINT and SIGHUP turned into a call on the user-interface thread, so that a
// desktop's logout, a terminal's Ctrl+C or a plain kill end the program the way its
// "Exit" does instead of killing it in the middle of its work.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace os
{

class TTerminationSignals : public QObject
{
public:
    // Installs the handlers; onSignal runs on this thread's event loop after a signal
    // (once for signals that arrive together).
    explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    // Puts back the actions that were there before.
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
    void Drain();

    std::function<void()> FOnSignal;
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace os
