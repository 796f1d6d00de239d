#pragma once
// One check of a message box that ScriptedServices recorded: its text, its
// title and its icon, the three things the screen reader says of it.
//
//   EXPECT_THAT(services.boxes[0], IsBox("删除成功！", "恭喜", MsgIcon::Information));
//
// The text may also be a matcher of a QString (a box whose text carries a
// system message: HasPrefix("无法加载打印组件libPalvex.so")).
#include <gmock/gmock.h>

#include <QString>
#include <ostream>

#include "tests/support/scripted_services.h"

namespace testing_support {

const char* icon_name(services::MsgIcon icon);

// Matches a QString that starts with the prefix.
::testing::Matcher<const QString&> HasPrefix(const QString& prefix);

::testing::Matcher<const ShownBox&> IsBox(::testing::Matcher<const QString&> text, const QString& title,
                                          services::MsgIcon icon);
// A plain text (a literal or a QString): matched as equal.
::testing::Matcher<const ShownBox&> IsBox(const QString& text, const QString& title, services::MsgIcon icon);

void PrintTo(const ShownBox& box, std::ostream* out);

}  // namespace testing_support
