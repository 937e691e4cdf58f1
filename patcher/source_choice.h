#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vexmor {

// Which documents base (DownloadSources) the game files come from when one address is far slower
// than another. The rule:
// - the address files start at is watched: once it has had transfers in flight for a whole window
//   of kWindow and brought less than kFloorBytesPerSecond in it, or less than 1/kBelowBest of the
//   most any address brought in such a window in this run, one probe is sent to the next address
//   it has not lost to: a request for the rest of one of its files, for at most kProbeTime and
//   kProbeBytes, whose body is thrown away, and judged early once it brought enough to win;
// - the probe wins when it brought at least kWinFactor times the watched address's rate of that
//   window. The address is then left: every transfer from it goes on at the probe's address from
//   the bytes it has, and files start there. A probe that loses is never repeated between those
//   two addresses, nor is an address left once returned to.
// On a line that is slow whatever the address, a probe shares the line with the transfers it is
// measured against and never wins: at most one probe per other address, and nothing moves.
// An address that delivered a body failing its digest is bad: never preferred, probed or moved
// to, and its transfers go on elsewhere. When every address is bad, they are used all the same.
// What the choice learns (left, bad, lost probes) is kept by address in SourceVerdicts, which
// outlives one attempt's choice: a later attempt of the run starts from it.
// Pure: the caller passes the time and the byte counts.
struct SourceVerdicts {
  std::set<std::string> left;  // found far slower than another
  std::set<std::string> bad;   // delivered a body that failed its digest
  std::set<std::pair<std::string, std::string>> lost;  // (watched, probed) probes that lost
};

class SourceChoice {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kWindow{3};
  static constexpr std::int64_t kFloorBytesPerSecond = 64 << 10;
  static constexpr double kBelowBest = 10;
  static constexpr std::chrono::seconds kProbeTime{2};
  static constexpr std::int64_t kProbeBytes = 1 << 20;
  static constexpr double kWinFactor = 4;

  struct Probe {
    std::size_t from;  // the address found slow
    std::size_t to;    // the address asked instead
  };

  // `sources` are the addresses' names, in the order they are tried; `verdicts` what this run
  // learnt of them so far, updated as the choice learns more.
  SourceChoice(std::vector<std::string> sources, SourceVerdicts& verdicts);

  // The address new files start at: the first one neither left nor bad.
  std::size_t Preferred() const { return preferred_; }
  // Where a transfer from `source` is to go on: the preferred address once `source` was left or
  // found bad.
  std::size_t Successor(std::size_t source) const;
  // Whether files may come from `source`: neither left nor bad, or every address is bad.
  bool Usable(std::size_t source) const;
  // Whether some address is not bad.
  bool AnyGood() const;
  // `source` delivered a body that failed its digest; true when it was not known bad before.
  bool MarkBad(std::size_t source);

  // One look, at `now`, at every address: the body bytes it has brought in this run so far, and
  // whether a transfer from it is in flight.
  void Sample(const std::vector<std::int64_t>& bytes, const std::vector<bool>& busy, Clock::time_point now);

  // The probe to send now, if one is due; the caller sends it and calls ProbeStarted.
  std::optional<Probe> ProbeDue() const;
  void ProbeStarted(const Probe& probe, Clock::time_point now);
  bool Probing() const { return probe_.has_value(); }
  // Whether the running probe has had its time, or already brought enough to win, with `bytes`
  // of body so far: it needs no more time to be judged.
  bool ProbeSettled(std::int64_t bytes, Clock::time_point now) const;
  // The running probe ended (done, failed or out of time) with `bytes` of body: true when it won
  // and its address is now the preferred one.
  bool ProbeEnded(std::int64_t bytes, Clock::time_point now);

 private:
  // Bytes per second an address brought over the last window; nullopt until it was in flight for
  // a whole window.
  std::optional<double> WindowRate(std::size_t source, Clock::time_point now) const;

  bool Left(std::size_t source) const { return verdicts_.left.contains(names_[source]); }
  bool Bad(std::size_t source) const { return verdicts_.bad.contains(names_[source]); }
  std::size_t FirstUsable() const;

  struct Watch {
    std::deque<std::pair<Clock::time_point, std::int64_t>> samples;  // the last window's
    std::optional<Clock::time_point> busySince;
  };

  const std::vector<std::string> names_;
  SourceVerdicts& verdicts_;
  std::vector<Watch> watches_;
  std::size_t preferred_ = 0;
  double bestRate_ = 0;
  Clock::time_point now_{};
  std::optional<Probe> probe_;
  Clock::time_point probeStart_{};
  double probedRate_ = 0;  // the watched address's rate when the probe was sent
};

}  // namespace vexmor
