#include "support/http/share_pool.h"

#include <iterator>

namespace vexmor {

SharePool::Share::Share() : share_(curl_share_init()) {
  if (!share_) return;
  CURLSH* share = share_.get();
  curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Share::Lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

// The share closes its cached connections under its own locks, so it goes before them.
SharePool::Share::~Share() { share_.reset(); }

void SharePool::Share::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<Share*>(self)->locks_[data].lock();
}

void SharePool::Share::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<Share*>(self)->locks_[data].unlock();
}

SharePool::Lease SharePool::Borrow() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      // This thread's own, most recent first; else the one given back last.
      auto chosen = std::prev(idle_.end());
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if (it->givenBackBy == std::this_thread::get_id()) {
          chosen = std::prev(it.base());
          break;
        }
      }
      auto share = std::move(chosen->share);
      idle_.erase(chosen);
      return Lease(*this, std::move(share));
    }
  }
  return Lease(*this, std::make_unique<Share>());
}

void SharePool::GiveBack(std::unique_ptr<Share> share) {
  std::lock_guard lock(mutex_);
  idle_.push_back({std::move(share), std::this_thread::get_id()});
}

}  // namespace vexmor
