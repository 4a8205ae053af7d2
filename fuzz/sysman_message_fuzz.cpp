// Decodes one received packet as the links do and walks every text.
#include <cstring>
#include <cwchar>

#include "sysman/message.h"

// Keeps the text walks from being optimised away.
size_t g_messageFuzzSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > sysman::MAX_MESSAGE) return 0;
  alignas(4) static uint8_t buf[sysman::RECV_BUFFER];
  memcpy(buf, data, size);
  static sysman::message msg;
  if (!sysman::DecodeMessage(buf, static_cast<uint32_t>(size), &msg)) return 0;
  for (uint32_t i = 0; i < msg.m_uParamCount; ++i) g_messageFuzzSink += wcslen(msg.m_aParam[i].m_pName) + wcslen(msg.m_aParam[i].m_pValue);
  for (uint32_t i = 0; i < msg.m_uFieldCount; ++i) g_messageFuzzSink += wcslen(reinterpret_cast<const wchar_t*>(msg.m_aField[i].m_pData));
  return 0;
}
