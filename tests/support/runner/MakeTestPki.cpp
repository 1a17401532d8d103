// Makes chains of the test PKI ahead of the suites that use them, into the build tree where every
// test process of the run finds them (see support/TestCa.h):
//   wren_test_pki KIND [LEAF-NAME...]     KIND: rsa2048 rsa3072 rsa4096 p256 p384
// With no leaf name, the default one (api.wren.test). CTest runs it as the setup of the test_pki_rsa
// fixture: an RSA key takes seconds, so those chains are made once per run, one process per kind in
// parallel, instead of inside a suite while others wait.
#include "support/TestCa.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  auto kind = argc >= 2 ? wren::test::keyKindNamed(argv[1]) : std::nullopt;
  if (!kind) {
    std::fprintf(stderr, "usage: wren_test_pki rsa2048|rsa3072|rsa4096|p256|p384 [leaf-name...]\n");
    return 2;
  }
  try {
    if (argc == 2) {
      std::printf("%s\n", wren::test::testChain(*kind).dir.c_str());
    } else {
      for (int i = 2; i < argc; ++i) std::printf("%s\n", wren::test::testChain(*kind, argv[i]).dir.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wren_test_pki: %s\n", e.what());
    return 1;
  }
  return 0;
}
