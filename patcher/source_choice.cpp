#include "patcher/source_choice.h"

#include <algorithm>

namespace vexmor {
namespace {

double Seconds(SourceChoice::Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

}  // namespace

SourceChoice::SourceChoice(std::vector<std::string> sources, SourceVerdicts& verdicts)
    : names_(sources.empty() ? std::vector<std::string>{""} : std::move(sources)),
      verdicts_(verdicts),
      watches_(names_.size()),
      preferred_(FirstUsable()) {}

std::size_t SourceChoice::FirstUsable() const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!Left(i) && !Bad(i)) return i;
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!Bad(i)) return i;
  }
  return 0;
}

bool SourceChoice::AnyGood() const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!Bad(i)) return true;
  }
  return false;
}

bool SourceChoice::Usable(std::size_t source) const {
  if (source >= names_.size()) return false;
  return !AnyGood() || (!Bad(source) && !Left(source));
}

std::size_t SourceChoice::Successor(std::size_t source) const {
  return source < names_.size() && !Usable(source) && Usable(preferred_) ? preferred_ : source;
}

bool SourceChoice::MarkBad(std::size_t source) {
  if (source >= names_.size() || !verdicts_.bad.insert(names_[source]).second) return false;
  if (preferred_ == source) preferred_ = FirstUsable();
  return true;
}

void SourceChoice::Sample(const std::vector<std::int64_t>& bytes, const std::vector<bool>& busy,
                          Clock::time_point now) {
  now_ = now;
  for (std::size_t i = 0; i < watches_.size() && i < bytes.size() && i < busy.size(); ++i) {
    Watch& watch = watches_[i];
    if (!busy[i]) {
      watch.busySince.reset();
      watch.samples.clear();
      continue;
    }
    if (!watch.busySince) watch.busySince = now;
    watch.samples.emplace_back(now, bytes[i]);
    // One sample at or before the window's start stays, as the base of the window's rate.
    while (watch.samples.size() > 1 && watch.samples[1].first <= now - kWindow) watch.samples.pop_front();
    if (const auto rate = WindowRate(i, now)) bestRate_ = std::max(bestRate_, *rate);
  }
}

std::optional<double> SourceChoice::WindowRate(std::size_t source, Clock::time_point now) const {
  const Watch& watch = watches_[source];
  if (!watch.busySince || *watch.busySince > now - kWindow || watch.samples.size() < 2) return std::nullopt;
  const auto& [since, base] = watch.samples.front();
  const double seconds = Seconds(watch.samples.back().first - since);
  if (seconds <= 0) return std::nullopt;
  return static_cast<double>(watch.samples.back().second - base) / seconds;
}

std::optional<SourceChoice::Probe> SourceChoice::ProbeDue() const {
  if (probe_) return std::nullopt;
  const auto rate = WindowRate(preferred_, now_);
  if (!rate || *rate >= std::max(static_cast<double>(kFloorBytesPerSecond), bestRate_ / kBelowBest)) {
    return std::nullopt;
  }
  for (std::size_t step = 1; step < watches_.size(); ++step) {
    const std::size_t to = (preferred_ + step) % watches_.size();
    if (!Left(to) && !Bad(to) && !verdicts_.lost.contains({names_[preferred_], names_[to]})) {
      return Probe{preferred_, to};
    }
  }
  return std::nullopt;
}

void SourceChoice::ProbeStarted(const Probe& probe, Clock::time_point now) {
  probe_ = probe;
  probeStart_ = now;
  probedRate_ = WindowRate(probe.from, now).value_or(0);
}

bool SourceChoice::ProbeSettled(std::int64_t bytes, Clock::time_point now) const {
  if (!probe_) return false;
  // Judged at its end, the probe wins when its rate over the time it had is high enough: bytes
  // that reach that rate over the whole of kProbeTime win whenever it ends.
  const double winning = kWinFactor * std::max(probedRate_, 1.0) * Seconds(kProbeTime);
  return now - probeStart_ >= kProbeTime || static_cast<double>(bytes) >= winning;
}

bool SourceChoice::ProbeEnded(std::int64_t bytes, Clock::time_point now) {
  if (!probe_) return false;
  const Probe probe = *probe_;
  probe_.reset();
  // A probe that ends at once (a short rest of a file) is timed over no less than a step of the
  // caller's loop, so that its rate is a rate.
  const double seconds = std::max(Seconds(now - probeStart_), 0.05);
  const double rate = static_cast<double>(bytes) / seconds;
  // An address found bad while probed does not win.
  if (bytes <= 0 || rate < kWinFactor * std::max(probedRate_, 1.0) || probe.from != preferred_ || Bad(probe.to)) {
    verdicts_.lost.insert({names_[probe.from], names_[probe.to]});
    return false;
  }
  verdicts_.left.insert(names_[probe.from]);
  preferred_ = probe.to;
  return true;
}

}  // namespace vexmor
