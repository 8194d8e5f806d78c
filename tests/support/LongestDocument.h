#pragma once
// How long a text document has been, each change counted as the document reports it:
// text cut again inside the change that put it in still counts, as undo has seen it.

#include <QObject>
#include <QTextDocument>

#include <algorithm>

namespace testenv
{

class TLongestDocument
{
public:
    explicit TLongestDocument(QTextDocument* document)
        : FLength(document->characterCount() - 1)
        , FNow(FLength)
    {
        QObject::connect(
            document, &QTextDocument::contentsChange, &FGuard, [this, document](int, int removed, int added) {
                FLength = std::max(FLength, FNow + added - removed);
                FNow = document->characterCount() - 1;
            });
    }
    // The most characters it has held, the last block's end not counted.
    int Length() const { return FLength; }

private:
    int FLength;
    int FNow;
    QObject FGuard;
};

} // namespace testenv
