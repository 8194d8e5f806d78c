// The feedback window's menu item.

#include "app/main.h"
#include "feedback/feedback.h"

void TAppForm::SendFeedback1Click(QObject*)
{
    // A new window each time; it frees itself when it closes. Its result is not used.
    FeedbackForm = new TFeedbackForm(this);
    FeedbackForm->exec();
}
