// A BBS's signing secret, made at enrolment and when an operator re-keys a BBS.
#pragma once

#include <string>

// Secrets are printable and need no escaping anywhere a client stores them (JSON, chat.json), and
// hold nothing a shell or a format string would act on.
#define HUB_SECRET_ALPHABET "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~!*+=@#"
enum { HUB_SECRET_LENGTH = 48 };

// HUB_SECRET_LENGTH characters from the alphabet out of the system's random numbers; 0 when that fails.
int hub_make_secret(std::string *secret);
