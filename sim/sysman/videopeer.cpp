// Simulated video player on "Zerbix_Video": records every command it receives
// on standard output and answers none, unless a script says otherwise.
//   videopeer [--script FILE] [--uid N] [--quiet] [--texts]
#include <cstdio>
#include <string>

#include "peer.h"

int main(int argc, char** argv) {
  simpeer::options o;
  o.name = "Zerbix_Video";
  for (int i = 1; i < argc; ++i) {
    if (!simpeer::ParseOption(o, argc, argv, i)) {
      fprintf(stderr, "usage: videopeer [--script FILE] [--uid N] [--quiet] [--texts]\n");
      return 2;
    }
  }
  return simpeer::Run(o);
}
