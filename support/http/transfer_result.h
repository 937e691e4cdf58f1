#pragma once

namespace vexmor {

// How a transfer ended.
enum class TransferResult : int {
  TransferOk = 0,         // completed with a final status of 200
  TransferFileError = 1,  // the target file could not be opened for writing (no request was made), or
                          // the file system refused the body's bytes (a full disk)
  TransferFailed = 2,     // transport error, cancelled, stalled, too large, or a final status other than 200
                          // (206 for a range)
  TransferRangeIgnored = 3,  // a range was asked for and the whole file came instead; nothing was taken
};

}  // namespace vexmor
