#pragma once
// One Varnel per user session. The first start owns the application id as a well-known name
// on the session bus and serves org.freedesktop.Application there; a later start finds the
// name taken, asks its owner to Activate (show and raise its window) and exits. Without a
// session bus every start runs on its own, as before.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace varnel::desktop {

class SingleInstance {
 public:
  enum class Role {
    Primary,    // this process owns the name; activations arrive through take_activation
    Activated,  // another process owns it and was asked to show its window: exit 0
    Unanswered, // another process owns it but did not answer: exit with an error
    NoBus,      // no session bus: run on our own
  };

  // Connects to the session bus and claims `name` (served at `object_path`). A running
  // owner is asked to Activate, passing `startup_id` (the launcher's startup notification
  // id, may be empty) so the desktop lets it raise its window.
  static std::unique_ptr<SingleInstance> claim(std::string_view name, std::string_view object_path,
                                               std::string_view startup_id);

  ~SingleInstance();  // stops the bus thread and gives the name up
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }
  // The error text for Unanswered or NoBus.
  const std::string& problem() const { return problem_; }

  // Called from the bus thread after each activation; must be safe from any thread.
  void set_waker(std::function<void()> waker);
  // Whether an activation arrived since the last call (one may come before the window exists).
  bool take_activation() { return activated_.exchange(false); }

  struct Impl;

 private:
  SingleInstance();
  Role role_ = Role::NoBus;
  std::string problem_;
  std::atomic<bool> activated_{false};
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::desktop
