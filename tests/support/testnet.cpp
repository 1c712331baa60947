#include "testnet.h"

int TestSocketSendText(tTestSocket s, const std::string &text) {
  return TestSocketSend(s, text.data(), text.size());
}
