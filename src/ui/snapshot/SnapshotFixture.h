#pragma once
// The app model the snapshot tool renders: the real model over offline stand-ins (an API that no
// road reaches, a tunnel that stays off, a desktop that does nothing), its keychain and settings in
// a private folder of its own, its clock stopped at a fixed time, put into the signed-in scene. The
// screens show it as they show a live model; nothing leaves the machine and nothing of the user's
// own state is read.

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <memory>

namespace wren {
class AppModel;
}

namespace wren::ui {
class ModelAdapter;
}

namespace wren::ui::Snapshot {

class Fixture {
 public:
  /// Builds the model in `work` (a private folder the caller owns and removes). GUI thread, after
  /// the application object exists.
  explicit Fixture(const std::filesystem::path& work);
  ~Fixture();
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  AppModel& model();
  ModelAdapter& adapter();
  /// Runs the model's ready work (its tasks resume here, on the calling thread) without moving its
  /// clock. Call it often while the event loop turns.
  void settle();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace wren::ui::Snapshot
