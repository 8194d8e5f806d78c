#pragma once
// A multi-line plain-text box with a length limit, as a memo with a maximum length is:
// typing, paste, a middle click, a drop and an input method all put their text in
// through InsertText, which cuts it to the room left before the document sees it, so the
// document never holds more than the limit and undo takes back a cut paste in one step.

#include <QPlainTextEdit>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace ui
{

class TMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The most characters the memo holds, a line break counting as one; 0: no limit.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int maxLength);
    // Characters held now, on the limit's count.
    int Length() const;

    // Puts text in place of the selection, cut to the room the limit leaves, as one undo step.
    void InsertText(const QString& text);
    // Replaces the whole text, as selecting all and typing it would.
    void SetText(const QString& text);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Characters that may still go in at the cursor, its selection being replaced.
    int Room() const;
    // What a key puts into the text; empty for keys that insert nothing.
    QString TypedText(const QKeyEvent* event) const;

    int FMaxLength = 0;
};

} // namespace ui
