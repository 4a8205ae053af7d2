#include "dispctllib/ctl.h"

#include <cstdio>
#include <cstring>

namespace {

struct controller {
  uint8_t uReplyStatus;
  uint8_t uReplyLen;
  uint8_t auReply[255];
};
controller v;

}  // namespace

namespace ctl {

void OnReply(uint8_t uLen, const uint8_t* pPayload) {
  v.uReplyStatus = 1;
  v.uReplyLen = uLen;
  if (uLen > 0) memcpy(v.auReply, pPayload, uLen);
}

void OnFail() {
  v.uReplyStatus = 2;
  v.uReplyLen = 0;
  printf("Fail\r");
}

}  // namespace ctl
