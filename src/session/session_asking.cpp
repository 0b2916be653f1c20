// The session's questions: the clear question, asked through the window and
// answered as an intent, the file dialogs it waits for, and a list handed
// over that replaces a list with entries only after a Yes.

#include "session/session.h"

#include <utility>

namespace pelmo {

void Session::clearList()
{
    intent([this] {
        if (player_->playlist().count() > 0)
            ask(View::Answer::Yes, [this](bool yes) {
                if (yes)
                    player_->clearList();
            });
    });
}

void Session::ask(View::Answer byDefault, std::function<void(bool yes)> then)
{
    // Nobody is left to answer at the end of the session: No keeps the list.
    if (closing_) {
        then(false);
        return;
    }
    question_ = Question{byDefault, std::move(then)};
    if (!dialogOpen_)
        showQuestion();
}

void Session::showQuestion()
{
    question_->shown = true;
    view_->askClearList(question_->byDefault);
}

void Session::answerClearQuestion(bool yes)
{
    // A box closed after its question was cancelled answers nothing.
    if (question_ && question_->shown)
        answer(yes);
}

void Session::answer(bool yes)
{
    const std::function<void(bool)> then = std::move(question_->then);
    question_.reset();
    guarded([&] { then(yes); });
    runWaiting();
    afterChange();
}

void Session::dialogOpened()
{
    dialogOpen_ = true;
}

void Session::dialogClosed(Change chosen)
{
    dialogOpen_ = false;
    if (question_ && !question_->shown)
        showQuestion();
    if (chosen)
        apply(std::move(chosen));
}

void Session::cancelAsking()
{
    // The window closes its box and dialog: a closed box answers No, a
    // closed dialog chooses nothing. A question not shown yet, or one that
    // an intent run after the answer asks, is answered No here.
    emit questionCancelRequested();
    dialogOpen_ = false;
    while (question_)
        answer(false);
}

void Session::takeHandedOverList(std::shared_ptr<Playlist> entries, bool mayAsk)
{
    if (player_->playlist().count() == 0) {
        player_->replaceList(*entries);
        ++listsTaken_;
        letGo(std::move(entries));
        return;
    }
    if (!mayAsk)
        return;
    ask(View::Answer::No, [this, entries = std::move(entries)](bool yes) mutable {
        if (yes) {
            player_->replaceList(*entries);
            ++listsTaken_;
        }
        letGo(std::move(entries));
    });
}

void Session::letGo(std::shared_ptr<Playlist> list)
{
    worker_.start([list = std::move(list)] {});
}

} // namespace pelmo
