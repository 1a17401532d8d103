// wren-vpn-sim: the VPN-service simulator with a scripted provider.
//
//   wren-vpn-sim --socket PATH [--control PATH] [--store FILE] [--install-state FILE]
//                [--keychain-dir DIR --keychain-service NAME] [--do "COMMAND"]... [--pretend-peer-uid UID]
//
// --store keeps the saved configurations in a file, --install-state the service's install state (what
// service-state, service-version and an install request set); each is read at the start, before the
// --do commands, so a restart finds the service as it was left. It serves the VPN-service socket
// (src/platform/vpn/README.md) until it gets "exit" on the control
// socket or a signal. Control commands (one per line on the control socket, or --do):
//   connect-after S            the next starts connect after S seconds (default 0.05)
//   fail-after S CODE TEXT     the next start fails after S seconds with that code and description
//   fail-domain D / fail-info J  domain (default: the provider) and user info of the next failure
//   refuse-start CODE TEXT     the next start is refused at once
//   refuse-save on|off         saves fail with code 5 "permission"
//   save-after S               saves are answered after S seconds (the authentication dialog's time)
//   reply W TEXT / ignore W / empty W / default W   how the provider answers message W ("\n" = line feed)
//   walking N                  answer "walking" with "1" N times, then "0"
//   device NAME|none           the tunnel's device named in status replies while it is up or on its
//                              way (default wren0); none leaves it out, as an older service does
//   stop-delay S               seconds a stop stays disconnecting
//   status PROVIDER N          sets a status (any number)
//   die PROVIDER [CODE TEXT]   the provider dies; with a code, that is its last-disconnect error
//   record ITEM TEXT           writes a shared keychain item as the provider does (empty: deletes it)
//   options                    the keys of the last start options (never their values)
//   messages                   the first line of every provider message received, in order
//   drop-clients               closes every client connection
//   starts                     how many starts it accepted
//   clients / ping / exit
// It prints "ready" on standard output once both sockets listen.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <boost/asio/signal_set.hpp>

#include "VpnSim.h"

int main(int argc, char** argv) {
  wren::vpnsim::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "wren-vpn-sim: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--socket") {
      options.socketPath = next();
    } else if (arg == "--control") {
      options.controlPath = next();
    } else if (arg == "--store") {
      options.storeFile = next();
    } else if (arg == "--install-state") {
      options.installFile = next();
    } else if (arg == "--keychain-dir") {
      options.keychainDir = next();
    } else if (arg == "--keychain-service") {
      options.keychainService = next();
    } else if (arg == "--do") {
      options.commands.push_back(next());
    } else if (arg == "--pretend-peer-uid") {
      options.pretendPeerUid = static_cast<uid_t>(std::stoul(next()));
    } else {
      std::cerr << "wren-vpn-sim: unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (options.socketPath.empty()) {
    std::cerr << "wren-vpn-sim: --socket is required\n";
    return 2;
  }
  boost::asio::io_context io;
  wren::vpnsim::Sim sim(io, options);
  try {
    sim.start();
  } catch (const std::exception& e) {
    std::cerr << "wren-vpn-sim: " << e.what() << "\n";
    return 1;
  }
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](auto, int) { io.stop(); });
  std::cout << "ready" << std::endl;
  io.run();
  if (auto failure = sim.failure()) {
    std::cerr << "wren-vpn-sim: stopped serving: " << *failure << "\n";
    return 1;
  }
  return 0;
}
