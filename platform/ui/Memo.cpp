#include "platform/ui/Memo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>

namespace ui
{

namespace
{

// The part of text that fits into room characters of the document.
QString fit(const QString& text, int room)
{
    // A CR LF becomes one line break in the document: so at most twice room is needed.
    QString fitted = text.left(2 * static_cast<qsizetype>(room));
    fitted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (fitted.size() > room) {
        qsizetype keep = room;
        // Half a character would be no character at all.
        if (keep > 0 && fitted.at(keep - 1).isHighSurrogate())
            --keep;
        fitted.truncate(keep);
    }
    return fitted;
}

} // namespace

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void TMemo::SetMaxLength(int maxLength)
{
    FMaxLength = std::max(0, maxLength);
}

int TMemo::Length() const
{
    return document()->characterCount() - 1;
}

int TMemo::Room() const
{
    const QTextCursor cursor = textCursor();
    const int kept = Length() - (cursor.selectionEnd() - cursor.selectionStart());
    return std::max(0, FMaxLength - kept);
}

void TMemo::InsertText(const QString& text)
{
    const QString fitted = FMaxLength > 0 ? fit(text, Room()) : text;
    // An edit block of its own, so undo never merges it with the typing before it.
    QTextCursor step = textCursor();
    step.beginEditBlock();
    insertPlainText(fitted);
    step.endEditBlock();
    ensureCursorVisible();
}

void TMemo::SetText(const QString& text)
{
    selectAll();
    InsertText(text);
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const
{
    return !isReadOnly() && source && source->hasText() && !source->text().isEmpty();
}

void TMemo::insertFromMimeData(const QMimeData* source)
{
    // Qt 6.4's own insertion reads the first format unchecked: an X clipboard that
    // nobody owns offers none, and a paste of it crashed.
    if (isReadOnly() || !source || !source->hasText())
        return;
    const QString text = source->text();
    if (!text.isEmpty())
        InsertText(text);
}

QMimeData* TMemo::createMimeDataFromSelection() const
{
    auto* copied = new QMimeData;
    copied->setText(textCursor().selection().toPlainText());
    return copied;
}

QString TMemo::TypedText(const QKeyEvent* event) const
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return QStringLiteral("\n");
    // Text goes in by the rule Qt's text control keeps: Ctrl is a command, AltGr types.
    QString text = event->text();
    if (text.isEmpty())
        return {};
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return text;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return {};
    if (first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        || (first == u'\t' && !tabChangesFocus()))
        return text;
    return {};
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (FMaxLength > 0 && !isReadOnly()) {
        const QString typed = TypedText(event);
        if (!typed.isEmpty() && typed.size() > Room()) {
            InsertText(typed);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (FMaxLength > 0 && !isReadOnly() && !commit.isEmpty()) {
        // Text the commit replaces is not counted as room: at worst it is cut too short.
        const QString fitted = fit(commit, Room());
        if (fitted != commit) {
            QInputMethodEvent cut(event->preeditString(), event->attributes());
            cut.setCommitString(fitted, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&cut);
            event->setAccepted(cut.isAccepted());
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace ui
