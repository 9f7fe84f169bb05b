#pragma once

#include <chrono>

namespace share {

// The time limits of the transfer exchange. The defaults are the program's; the command harness
// shortens some of them so that tests of time-outs stay quick.
struct ShareTimings {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds sender_write{60000};
  std::chrono::milliseconds sender_read{120000};
  std::chrono::milliseconds sender_answer{45000};
  std::chrono::milliseconds receiver_read{60000};
  // The whole preamble (magic, length and header) must arrive within this, however it trickles.
  std::chrono::milliseconds receiver_preamble{5000};
  std::chrono::milliseconds user_answer{45000};
  std::chrono::milliseconds progress_every{120};
  std::chrono::seconds batch_approval{120};
};

}  // namespace share
