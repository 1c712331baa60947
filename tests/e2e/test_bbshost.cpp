/*
** The local BBS host's portable part: its command line, the DOOR32.SYS it writes, the node table
** and the door's argument vector.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbshost.h"

/* Parses args (the program name is added); returns the result and leaves the error text in *pError. */
static int Parse(std::vector<const char *> args, tHostOptions *pOptions, std::string *pError = nullptr) {
  // HostParseOptions takes its arguments as main does, with the program name at index 0, so the
  // test cases can list just the options.
  args.insert(args.begin(), "bbshost");
  char szError[256];
  int nResult = HostParseOptions((int)args.size(), args.data(), pOptions, szError, sizeof szError);
  if (pError != nullptr) *pError = szError;
  return nResult;
}

// The first word that is not an option ends the host's own options. Here "--port" and "9" come
// after "./door", so nPort keeps its default of 2323 and the two words are counted among the five
// door arguments.
TEST(HostOptions, DefaultsAndTheDoorCommandAsGiven) {
  tHostOptions o;
  ASSERT_EQ(Parse({"./door", "-D", "{dropfile}", "--port", "9"}, &o), kHostParseOk);
  EXPECT_EQ(o.nPort, 2323);
  EXPECT_EQ(o.nNodes, 4);
  EXPECT_EQ(o.bOnce, 0);
  EXPECT_STREQ(o.szWorkDir, "bbshost-nodes");
  EXPECT_STREQ(o.szDoorCwd, "");
  EXPECT_STREQ(o.szCallerName, "Local Caller");
  EXPECT_STREQ(o.szCallerAlias, "");
  EXPECT_STREQ(o.szBBSName, "HOLLOX local host 1.0");
  EXPECT_EQ(o.nBaud, 38400u);
  EXPECT_EQ(o.nUserNumber, 1);
  EXPECT_EQ(o.nSecurity, 10);
  EXPECT_EQ(o.nTimeLeft, 60);
  EXPECT_EQ(o.nEmulation, 1);
  /* Everything from the door program on belongs to the door, options of its own included. */
  ASSERT_EQ(o.nDoorArgCount, 5);
  EXPECT_STREQ(o.apszDoorArgs[0], "./door");
  EXPECT_STREQ(o.apszDoorArgs[3], "--port");
}

TEST(HostOptions, EveryOptionInBothSpellings) {
  tHostOptions o;
  // Options with a value are given here either as two words or joined with '='. Several values sit
  // on the edge of their range: 64 nodes, 32767 minutes, security 65535 and baud 4294967295 must
  // be accepted, while the refusal test below tries one more than each. Port 0 is valid too.
  ASSERT_EQ(Parse({"--port", "0", "--nodes=64", "--once", "--work-dir", "/w", "--cwd={nodedir}",
                   "--name", "Jane Doe", "--alias=Nightjar", "--bbs-name", "Test BBS 2", "--time-left",
                   "32767", "--security=65535", "--user-number", "7", "--baud=4294967295",
                   "--emulation", "3", "--", "--door", "x"},
                  &o),
            kHostParseOk);
  EXPECT_EQ(o.nPort, 0);
  EXPECT_EQ(o.nNodes, 64);
  EXPECT_EQ(o.bOnce, 1);
  EXPECT_STREQ(o.szWorkDir, "/w");
  EXPECT_STREQ(o.szDoorCwd, "{nodedir}");
  EXPECT_STREQ(o.szCallerName, "Jane Doe");
  EXPECT_STREQ(o.szCallerAlias, "Nightjar");
  EXPECT_STREQ(o.szBBSName, "Test BBS 2");
  EXPECT_EQ(o.nTimeLeft, 32767);
  EXPECT_EQ(o.nSecurity, 65535);
  EXPECT_EQ(o.nUserNumber, 7);
  EXPECT_EQ(o.nBaud, 4294967295u);
  EXPECT_EQ(o.nEmulation, 3);
  /* "--" lets a door program's name begin with a dash. */
  ASSERT_EQ(o.nDoorArgCount, 2);
  EXPECT_STREQ(o.apszDoorArgs[0], "--door");
}

TEST(HostOptions, RefusesWhatWouldBreakTheDropFileOrTheHost) {
  // A name of HOST_TEXT_MAX + 1 characters and a path of HOST_PATH_MAX characters must both be
  // refused.
  const std::string longName(HOST_TEXT_MAX + 1, 'a');
  const std::string longPath(HOST_PATH_MAX, 'p');
  // Each case pairs a command line with a fragment its error must contain, so the rest of the
  // message may change freely. Most cases end with the door program "d", so that a missing door
  // cannot be the reason for the refusal.
  const struct {
    std::vector<const char *> args;
    const char *pszInError;
  } aCases[] = {
      {{}, "no door program"},
      {{"--once"}, "no door program"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "65536", "d"}, "--port"},
      {{"--port", "-1", "d"}, "--port"},
      {{"--port", "12a", "d"}, "--port"},
      {{"--port", "", "d"}, "--port"},
      {{"--nodes", "0", "d"}, "--nodes"},
      {{"--nodes", "65", "d"}, "--nodes"},
      {{"--baud", "0", "d"}, "--baud"}, /* speed 0 reads as a local session */
      {{"--baud", "4294967296", "d"}, "--baud"},
      {{"--time-left", "32768", "d"}, "--time-left"},
      {{"--security", "65536", "d"}, "--security"},
      {{"--emulation", "4", "d"}, "--emulation"},
      {{"--name", "Jane\r\n2", "d"}, "--name"}, /* would add a line to DOOR32.SYS */
      {{"--alias", "tab\there", "d"}, "--alias"},
      {{"--bbs-name", "", "d"}, "--bbs-name"},
      {{"--name", longName.c_str(), "d"}, "--name"},
      {{"--work-dir", longPath.c_str(), "d"}, "--work-dir"},
      {{"--once=1", "d"}, "--once takes no value"},
      {{"--colour", "d"}, "unknown option \"--colour\""},
      {{"-p", "d"}, "unknown option \"-p\""},
  };
  for (const auto &c : aCases) {
    tHostOptions o;
    std::string error;
    EXPECT_EQ(Parse(c.args, &o, &error), kHostParseError) << c.pszInError;
    EXPECT_NE(error.find(c.pszInError), std::string::npos) << "error was: " << error;
  }
  // The door program counts towards the limit as well: these HOST_ARG_MAX + 1 words are the
  // program "a" and its arguments.
  std::vector<const char *> tooMany(HOST_ARG_MAX + 1, "a");
  tHostOptions o;
  EXPECT_EQ(Parse(tooMany, &o), kHostParseError);
}

TEST(HostOptions, HelpWinsWhereverItStandsAmongTheOptions) {
  tHostOptions o;
  // Help is answered even with no door program, which would otherwise be an error.
  EXPECT_EQ(Parse({"--help"}, &o), kHostParseHelp);
  EXPECT_EQ(Parse({"--port", "1", "-h", "door"}, &o), kHostParseHelp);
  EXPECT_EQ(Parse({"door", "--help"}, &o), kHostParseOk); /* the door's own option */
}

TEST(HostDoor32, ElevenCrLfLinesInTheOrderDoorsReadThem) {
  tHostOptions o;
  // Nearly every value differs from the others and from its default, so two swapped lines or an
  // ignored option would show up in the text.
  ASSERT_EQ(Parse({"--name", "Jane Doe", "--alias", "Nightjar", "--bbs-name", "Test BBS 2",
                   "--time-left", "42", "--security", "77", "--user-number", "9", "--baud", "115200",
                   "--emulation", "0", "door"},
                  &o),
            kHostParseOk);
  char szText[HOST_DOOR32_SIZE];
  // The node number 3 and the socket 17 come from the arguments, not from the options: 17 becomes
  // the second line and 3 the last.
  size_t nLength = HostDoor32Text(&o, 3, 17, szText, sizeof szText);
  // Building the string from nLength checks the returned length together with the text; a count
  // that included the terminating NUL would fail.
  EXPECT_EQ(std::string(szText, nLength),
            "2\r\n17\r\n115200\r\nTest BBS 2\r\n9\r\nJane Doe\r\nNightjar\r\n77\r\n42\r\n0\r\n3\r\n");

  /* Without an alias the handle is the name. */
  ASSERT_EQ(Parse({"--name", "Bob", "door"}, &o), kHostParseOk);
  nLength = HostDoor32Text(&o, 1, 5, szText, sizeof szText);
  EXPECT_EQ(std::string(szText, nLength),
            "2\r\n5\r\n38400\r\nHOLLOX local host 1.0\r\n1\r\nBob\r\nBob\r\n10\r\n60\r\n1\r\n1\r\n");

  /* A text that does not fit is not written half. */
  EXPECT_EQ(HostDoor32Text(&o, 1, 5, szText, 20), 0u);
  EXPECT_STREQ(szText, "");
}

TEST(HostNodes, LowestFreeNodeFirstAndNeverTwoCallersOnOne) {
  tHostNodes nodes;
  // Node numbers start at 1 while aNodes starts at 0, so node 2 is aNodes[1]. That leaves 0 free
  // to mean that no node is available or that no node matches.
  HostNodesInit(&nodes, 3);
  EXPECT_EQ(HostNodeAcquire(&nodes), 1);
  EXPECT_EQ(HostNodeAcquire(&nodes), 2);
  EXPECT_EQ(HostNodeAcquire(&nodes), 3);
  EXPECT_EQ(HostNodeAcquire(&nodes), 0);
  EXPECT_EQ(HostNodesBusy(&nodes), 3);

  nodes.aNodes[1].nProcess = 4242;
  EXPECT_EQ(HostNodeOfProcess(&nodes, 4242), 2);
  EXPECT_EQ(HostNodeOfProcess(&nodes, 4243), 0);
  EXPECT_EQ(HostNodeOfProcess(&nodes, 0), 0); /* a node whose door has not started yet */

  // Only the first of these three releases frees anything, so the busy count goes from 3 to 2; 0
  // and 4 lie outside the nodes 1 to 3 and must change nothing.
  HostNodeRelease(&nodes, 2);
  HostNodeRelease(&nodes, 0);
  HostNodeRelease(&nodes, 4); /* not a node of this host */
  EXPECT_EQ(HostNodesBusy(&nodes), 2);
  // Releasing a node also forgets its process number, so a late lookup of 4242 cannot hit the
  // node's next caller.
  EXPECT_EQ(HostNodeOfProcess(&nodes, 4242), 0);
  EXPECT_EQ(HostNodeAcquire(&nodes), 2);
  // A node taken again starts with no socket, shown by -1.
  EXPECT_EQ(nodes.aNodes[1].hSocket, -1);
  EXPECT_EQ(HostNodeAcquire(&nodes), 0);

  // A count above the table's size is cut down to HOST_NODE_MAX.
  HostNodesInit(&nodes, HOST_NODE_MAX + 5);
  EXPECT_EQ(nodes.nCount, HOST_NODE_MAX);
}

TEST(HostCommand, PlaceholdersAreReplacedAndEverythingElseKept) {
  // The values are node 12, socket 7, the node directory and the drop file's path, in that order.
  tHostPlaceholders values = {12, 7, "/w/node12", "/w/node12/DOOR32.SYS"};
  // Only exact, complete placeholders are replaced: a different case, a longer name or a missing
  // brace leaves the text as it was. In "{{node}}" the inner part becomes 12 and the outer braces
  // stay, giving "{12}". Shell characters and quotes pass through untouched.
  const struct {
    const char *pszTemplate;
    const char *pszExpected;
  } aCases[] = {
      {"{dropfile}", "/w/node12/DOOR32.SYS"},
      {"-N{node}", "-N12"},
      {"{socket}:{node}:{node}", "7:12:12"},
      {"{nodedir}/door.log", "/w/node12/door.log"},
      {"{Node} {nodes} {node", "{Node} {nodes} {node"},
      {"{{node}}", "{12}"},
      {"$(rm x); `id` 'q' \"q\"", "$(rm x); `id` 'q' \"q\""},
      {"", ""},
  };
  for (const auto &c : aCases) {
    char szOut[256];
    ASSERT_EQ(HostExpandPlaceholders(c.pszTemplate, &values, szOut, sizeof szOut), 1) << c.pszTemplate;
    EXPECT_STREQ(szOut, c.pszExpected);
  }
  // Eight bytes hold seven characters and the terminating NUL, so "1234567" fits and "12345678" is
  // refused.
  char szSmall[8];
  EXPECT_EQ(HostExpandPlaceholders("{dropfile}", &values, szSmall, sizeof szSmall), 0);
  EXPECT_EQ(HostExpandPlaceholders("12345678", &values, szSmall, sizeof szSmall), 0);
  EXPECT_EQ(HostExpandPlaceholders("1234567", &values, szSmall, sizeof szSmall), 1);
}

TEST(HostCommand, TheDoorsArgumentVectorAndWorkingDirectory) {
  tHostOptions o;
  ASSERT_EQ(Parse({"--work-dir", "/srv/bbs", "--cwd", "{nodedir}", "/doors/hx", "-D", "{dropfile}",
                   "-N", "{node}"},
                  &o),
            kHostParseOk);
  char szNodeDir[HOST_PATH_MAX], szDropFile[HOST_PATH_MAX];
  ASSERT_EQ(HostNodePaths(&o, 2, szNodeDir, szDropFile, sizeof szNodeDir), 1);
  EXPECT_STREQ(szNodeDir, "/srv/bbs/node2");
  EXPECT_STREQ(szDropFile, "/srv/bbs/node2/DOOR32.SYS");

  static tHostDoorCommand command;
  // The paths made for node 2 are fed into the placeholders, so "{dropfile}" and the "{nodedir}"
  // given to --cwd expand to the same directory.
  tHostPlaceholders values = {2, 9, szNodeDir, szDropFile};
  ASSERT_EQ(HostBuildDoorCommand(&o, &values, &command), 1);
  const char *apszExpected[] = {"/doors/hx", "-D", "/srv/bbs/node2/DOOR32.SYS", "-N", "2"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(command.apszArgv[i], apszExpected[i]);
  // The null pointer after the last argument ends the vector, as the exec functions require.
  EXPECT_EQ(command.apszArgv[5], nullptr);
  EXPECT_STREQ(command.szCwd, "/srv/bbs/node2");

  /* A path that would not fit is refused, not cut. */
  EXPECT_EQ(HostNodePaths(&o, 2, szNodeDir, szDropFile, 20), 0);
  // The size limit applies to each argument after expansion. HOST_ARG_SIZE - 4 characters fit as
  // an argument of their own beside the drop file's path, but the two joined into one argument
  // must be refused.
  const std::string longArg(HOST_ARG_SIZE - 4, 'x');
  ASSERT_EQ(Parse({"door", longArg.c_str(), "{dropfile}"}, &o), kHostParseOk);
  EXPECT_EQ(HostBuildDoorCommand(&o, &values, &command), 1);
  ASSERT_EQ(Parse({"door", (longArg + "{dropfile}").c_str()}, &o), kHostParseOk);
  EXPECT_EQ(HostBuildDoorCommand(&o, &values, &command), 0);
}
