/*
** Drop-file values that end in carriage returns: read without them, and a file whose every line is
** rewritten from the control block reads again as the same caller.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ODDrop.h"
#include "ODInEx.h"
#include "doorkit.h"
#include "dropfixture.h"

namespace {

// Twenty lines with the name at index 1 and the password at index 2. pszEnd closes every line, so
// a case can choose between LF and CR LF.
std::string TriBBSFile(const std::string &name, const std::string &password, const char *pszEnd) {
  std::vector<std::string> lines = {"17",          name,     password, "50",    "Y",     "Y",     "45",
                                    "555-1234",    "Town",   "01/02/70", "3",   "2",     "38400", "19200",
                                    "Y",           "N",      "Test System", "Big Boss", "Johnny", "N"};
  std::string text;
  for (const std::string &line : lines) text += line + pszEnd;
  return text;
}

std::string ChainFile(const std::string &alias) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += (i == 2 ? alias : std::to_string(i)) + "\n";
  return text;
}

class DropFileRoundTripTest : public DropFileFixture {};

TEST_F(DropFileRoundTripTest, ValuesEndingInCarriageReturnsSurviveARewrite) {
  // Followed in its case by a CR and "TAIL". The name read is just these 33 letters, one large and
  // 32 small, so neither the CR nor what follows it may remain.
  const std::string thirtyThree(33, 'A');
  struct {
    const char *what;
    int nIndex;
    const char *name;
    std::string text;
    std::string userName, alias, password;
  } cases[] = {
      {"a name line of CRs, a control byte for the number", kODDropIndexTriBBS, "tribbs.sys",
       std::string("\x07\n\r\r\r\n") + std::string(18, '\n') + "0", "", "", ""},
      {"CRs before CR LF", kODDropIndexTriBBS, "tribbs.sys",
       TriBBSFile("JOHN Q PUBLIC\r\r", "secret\r", "\r\n"), "John Q Public", "Johnny", "secret"},
      {"a CR where the name is cut", kODDropIndexTriBBS, "tribbs.sys",
       TriBBSFile(thirtyThree + "\rTAIL", "secret", "\n"), "A" + std::string(32, 'a'), "Johnny", "secret"},
      {"a CR inside a value stays", kODDropIndexTriBBS, "tribbs.sys", TriBBSFile("JO\rHN", "se\rcret", "\n"),
       "Jo\rhn", "Johnny", "se\rcret"},
      {"CHAIN.TXT alias of CRs after a name", kODDropIndexChainTxt, "chain.txt", ChainFile("ALIAS\r\r\r"), "3",
       "Alias", "23"},
  };
  // Each case goes through read, rewrite and second read, with the same three values expected
  // after both reads. Only CRs at the end of a value are dropped; one in the middle, as in
  // "Jo\rhn", has to survive both.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts every case from an empty block, so an empty name or alias cannot be hidden by the
    // case before it.
    od_control = tODControl{};
    std::string path = Write(c.name, c.text);
    ASSERT_EQ(ODDropReadAs(c.nIndex, path.c_str()), 1);
    EXPECT_EQ(std::string(od_control.user_name), c.userName);
    EXPECT_EQ(std::string(od_control.user_alias), c.alias);
    EXPECT_EQ(std::string(od_control.user_password), c.password);

    /* As if the door had changed every field: each line is written from the control block. */
    ODDropFileRecord.AsRead = tODControl{};
    od_control.error_code = 0;
    ODInExWriteBackDropFile();
    EXPECT_EQ(od_control.error_code, 0);
    // Empties the block again, so the values checked below must come from the rewritten file and
    // not from the first read.
    od_control = tODControl{};
    ASSERT_EQ(ODDropReadAs(c.nIndex, path.c_str()), 1);
    EXPECT_EQ(std::string(od_control.user_name), c.userName);
    EXPECT_EQ(std::string(od_control.user_alias), c.alias);
    EXPECT_EQ(std::string(od_control.user_password), c.password);
  }
}

} // namespace
