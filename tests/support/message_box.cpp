/*
 * Builds gmock matchers over the message boxes ScriptedServices recorded. IsBox combines a matcher
 * for the text with an exact title and icon, and TextIs or StartsWith supply the text part. The
 * descriptions, the failure explanations and PrintTo all print QStrings as quoted UTF-8, and
 * icon_name turns an icon into a readable word for each of them.
 */
#include "tests/support/message_box.h"

#include <utility>

namespace testing_support {

namespace {

// Wraps the text in double quotes; quotes inside the text are not escaped.
void print_text(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Equal to one text, told in UTF-8 (gtest would print a QString as bytes).
class TextIs : public ::testing::MatcherInterface<const QString&> {
public:
    explicit TextIs(QString text) : text_(std::move(text)) {}
    bool MatchAndExplain(const QString& text, ::testing::MatchResultListener*) const override { return text == text_; }
    void DescribeTo(std::ostream* out) const override {
        *out << "is ";
        print_text(text_, out);
    }

private:
    QString text_;
};

class StartsWith : public ::testing::MatcherInterface<const QString&> {
public:
    explicit StartsWith(QString prefix) : prefix_(std::move(prefix)) {}
    bool MatchAndExplain(const QString& text, ::testing::MatchResultListener*) const override {
        // An empty prefix matches every text, since every QString starts with an empty string.
        return text.startsWith(prefix_);
    }
    void DescribeTo(std::ostream* out) const override {
        *out << "starts with ";
        print_text(prefix_, out);
    }

private:
    QString prefix_;
};

class BoxIs : public ::testing::MatcherInterface<const ShownBox&> {
public:
    BoxIs(::testing::Matcher<const QString&> text, QString title, services::MsgIcon icon)
        : text_(std::move(text)), title_(std::move(title)), icon_(icon) {}

    // All three fields are checked without stopping at the first mismatch, so one failure names
    // every field that differs. ok doubles as the marker for whether a comma is needed first. For
    // example, a wrong title and a wrong icon explain as: whose title is "X", whose icon is
    // Warning.
    bool MatchAndExplain(const ShownBox& box, ::testing::MatchResultListener* listener) const override {
        bool ok = true;
        // A text mismatch shows the actual text, not the inner matcher's own explanation.
        if (!text_.Matches(box.text)) {
            *listener << "whose text is \"" << box.text.toStdString() << '"';
            ok = false;
        }
        if (box.title != title_) {
            *listener << (ok ? "whose title is " : ", whose title is ");
            *listener << '"' << box.title.toStdString() << '"';
            ok = false;
        }
        if (box.icon != icon_) {
            *listener << (ok ? "whose icon is " : ", whose icon is ") << icon_name(box.icon);
            ok = false;
        }
        return ok;
    }
    void DescribeTo(std::ostream* out) const override {
        *out << "is a message box whose text ";
        text_.DescribeTo(out);
        *out << ", titled ";
        print_text(title_, out);
        *out << ", with the icon " << icon_name(icon_);
    }

private:
    ::testing::Matcher<const QString&> text_;
    QString title_;
    services::MsgIcon icon_;
};

}  // namespace

const char* icon_name(services::MsgIcon icon) {
    switch (icon) {
        case services::MsgIcon::None: return "None";
        case services::MsgIcon::Information: return "Information";
        case services::MsgIcon::Question: return "Question";
        case services::MsgIcon::Warning: return "Warning";
        case services::MsgIcon::Error: return "Error";
    }
    // A value outside the five named enumerators, such as one cast from an integer, falls through
    // the switch to "?".
    return "?";
}

::testing::Matcher<const QString&> HasPrefix(const QString& prefix) { return ::testing::MakeMatcher(new StartsWith(prefix)); }

::testing::Matcher<const ShownBox&> IsBox(::testing::Matcher<const QString&> text, const QString& title,
                                          services::MsgIcon icon) {
    // MakeMatcher takes ownership of the new interface object, so the matcher deletes it.
    return ::testing::MakeMatcher(new BoxIs(std::move(text), title, icon));
}

::testing::Matcher<const ShownBox&> IsBox(const QString& text, const QString& title, services::MsgIcon icon) {
    // The plain text is wrapped in TextIs, whose description prints the expected text in UTF-8.
    return IsBox(::testing::MakeMatcher(new TextIs(text)), title, icon);
}

// gtest finds this by argument lookup and uses it to print a ShownBox in failure messages, in the
// same form as the matcher descriptions.
void PrintTo(const ShownBox& box, std::ostream* out) {
    *out << "message box ";
    print_text(box.text, out);
    *out << " titled ";
    print_text(box.title, out);
    *out << " with the icon " << icon_name(box.icon);
}

}  // namespace testing_support
