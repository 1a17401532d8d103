#pragma once
// The seams through which the system reaches the world outside its own logic. The composition root
// (the app's main, a test's fixture) makes each one and hands this object down; nothing below the
// root makes its own clock, randomness, monitor or pool, or reaches a process global for them.
//
// A plain aggregate of references: copy it freely, it owns nothing, and everything it names must
// outlive every user. New seams are added at the end; one that not every root has is a pointer
// that defaults to null, so existing designated initialisers keep compiling.

namespace wren {

class BlockingPool;
class Clock;
class PinRefusals;
class Random;
class SystemActions;
class TunnelFlag;

namespace net {
class PathMonitor;
class Resolver;
}  // namespace net

struct Environment {
  /// Every `now` and every wait.
  Clock& clock;
  /// Nonces, keys of upgrade requests, shuffles, jitter.
  Random& random;
  /// The network path; started by the root, only read below it.
  net::PathMonitor& pathMonitor;
  /// Name lookups of every road and of bulk resolution.
  const net::Resolver& resolver;
  /// Hosts whose pinned trust check failed lately.
  PinRefusals& pinRefusals;
  /// Where blocking calls run (`offload`).
  BlockingPool& blocking;
  /// The desktop's actions (clipboard, URL handler); null where there is no desktop session.
  SystemActions* actions = nullptr;
  /// Whether the tunnel is up: written by the tunnel controller, read by the API client. Set by every
  /// root that runs either of them.
  TunnelFlag* tunnelFlag = nullptr;
};

}  // namespace wren
