/*
 * Checks the message codec against exact bytes, at its limits, with malformed input and by random
 * round trips. Encode turns a message into bytes; the helpers wire and recvbuf build packets by
 * hand and decode them. Messages hold pointers, not copies, so the data behind them must outlive
 * each use.
 */
#include "sysman/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sysman/wire.h"

namespace {

using testwire::bytes;
using testwire::recvbuf;
using testwire::wire;

bytes Encode(const sysman::message& m) {
  uint8_t out[sysman::MAX_MESSAGE];
  int32_t n = sysman::EncodeMessage(out, m);
  // A refusal (negative length) becomes an empty vector, which no valid message can be mistaken
  // for, as the header alone takes 8 bytes.
  return n < 0 ? bytes() : bytes(out, out + n);
}

sysman::message Msg(uint8_t code, uint8_t sub) {
  sysman::message m{};
  m.m_uCode = code;
  m.m_uSub = sub;
  return m;
}

TEST(MessageEncode, GoldenVectors) {
  sysman::message bare = Msg(16, 1);
  // The header is two sync bytes, the total length with its low byte first, code, sub code, field
  // count and parameter count. Here the length is 8, the bare header.
  EXPECT_EQ(Encode(bare), (bytes{0xB1, 0xFB, 0x08, 0x00, 0x10, 0x01, 0x00, 0x00}));

  static const uint8_t three[] = {0xAA, 0xBB, 0xCC};
  sysman::message oneField = Msg(33, 1);
  oneField.m_uFieldCount = 1;
  oneField.m_aField[0] = {3, three};
  // Length 0x10 is 8 for the header, 4 for the field's length word, 3 of data and 1 of padding.
  // The field's own length stays 3, so the reader can tell data from padding.
  EXPECT_EQ(Encode(oneField),
            (bytes{0xB1, 0xFB, 0x10, 0x00, 0x21, 0x01, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x00}));

  sysman::message oneParam = Msg(18, 0);
  oneParam.m_uParamCount = 1;
  oneParam.m_aParam[0] = {L"a", L"bc"};
  // Text lengths count characters, not bytes, and each character takes 4 bytes: 8 + (4 + 4) + (4 +
  // 8) = 28, or 0x1C.
  EXPECT_EQ(Encode(oneParam), (bytes{0xB1, 0xFB, 0x1C, 0x00, 0x12, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
                                     'a',  0,    0,    0,    0x02, 0x00, 0x00, 0x00, 'b',  0,    0,    0,
                                     'c',  0,    0,    0}));

  // A null text travels as length 0; a character above the BMP keeps all bytes.
  sysman::message nulls = Msg(1, 1);
  nulls.m_uParamCount = 1;
  nulls.m_aParam[0] = {nullptr, L"\U0001F600"};
  EXPECT_EQ(Encode(nulls), (bytes{0xB1, 0xFB, 0x14, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01,
                                  0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00}));
}

TEST(MessageEncode, RefusesBrokenLimits) {
  static uint8_t big[sysman::MAX_MESSAGE];
  static const wchar_t kLong[] = L"0123456789012345678901234567890123456789";

  sysman::message fields = Msg(1, 1);
  fields.m_uFieldCount = 17;
  // Each field has length 0 but a valid pointer, so the count of 17 is what gets refused.
  for (auto& f : fields.m_aField) f = {0, big};
  EXPECT_TRUE(Encode(fields).empty());
  fields.m_uFieldCount = 16;
  // An empty field still costs its 4-byte length word, giving 72 bytes for 16 of them.
  EXPECT_EQ(Encode(fields).size(), 8u + 16 * 4);

  sysman::message params = Msg(1, 1);
  params.m_uParamCount = 101;
  EXPECT_TRUE(Encode(params).empty());
  params.m_uParamCount = 100;
  // An empty parameter costs two length words, one for the name and one for the value: 808 bytes
  // in all.
  EXPECT_EQ(Encode(params).size(), 8u + 100 * 8);

  sysman::message exact = Msg(1, 1);
  exact.m_uFieldCount = 1;
  // 8 + 4 + 4084 is exactly 4096, the largest message; one more data byte must be refused.
  exact.m_aField[0] = {4084, big};
  EXPECT_EQ(Encode(exact).size(), 4096u);
  exact.m_aField[0].m_uLength = 4085;
  EXPECT_TRUE(Encode(exact).empty());

  // Parameters that together pass the limit.
  sysman::message many = Msg(1, 1);
  many.m_uParamCount = 100;
  // Each text is 40 characters, so 4 + 160 bytes, and a parameter takes 328. A hundred of them is
  // an allowed count but needs 32808 bytes, so the size is what fails.
  for (auto& p : many.m_aParam) p = {kLong, kLong};
  EXPECT_TRUE(Encode(many).empty());
}

TEST(MessageDecode, TextsEndInPlace) {
  recvbuf r(wire(83, 2, 2, 2).TextField(L"/usr/zone").Field({7}).Param(L"rot", L"90").Param(L"", L"x").Done());
  sysman::message m;
  ASSERT_TRUE(r.Decode(&m));
  EXPECT_EQ(m.m_uCode, 83);
  EXPECT_EQ(m.m_uSub, 2);
  ASSERT_EQ(m.m_uFieldCount, 2);
  ASSERT_EQ(m.m_uParamCount, 2);
  // Nine characters of 4 bytes make 36, with no zero included, so the string compare below relies
  // on the decoder ending the text.
  EXPECT_EQ(m.m_aField[0].m_uLength, 36);
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(m.m_aField[0].m_pData), L"/usr/zone");
  EXPECT_EQ(m.m_aField[1].m_uLength, 1);
  EXPECT_EQ(m.m_aField[1].m_pData[0], 7);
  EXPECT_STREQ(m.m_aParam[0].m_pName, L"rot");
  EXPECT_STREQ(m.m_aParam[0].m_pValue, L"90");
  EXPECT_STREQ(m.m_aParam[1].m_pName, L"");
  EXPECT_STREQ(m.m_aParam[1].m_pValue, L"x");
}

TEST(MessageDecode, LastTextFieldEnds) {
  bytes b = wire(81, 2, 1, 0).TextField(L"UTC").Done();
  recvbuf r(b);
  sysman::message m;
  ASSERT_TRUE(r.Decode(&m));
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(m.m_aField[0].m_pData), L"UTC");
  // The decoder writes this word, so a receive buffer needs room for it after the longest message.
  EXPECT_EQ(r.data[b.size()], 0);  // the closing zero word beyond the message
}

// Each case breaks one rule and is otherwise well formed, so that a failure points at a single
// check. For example, the field with 8 data bytes needs 8 + 4 + 8 = 20 bytes but states 16.
TEST(MessageDecode, RejectsMalformed) {
  struct {
    const char* what;
    bytes b;
    uint32_t n;  // received length; 0 = all bytes
  } cases[] = {
      {"shorter than a header", {0xB1, 0xFB, 0x07, 0x00, 1, 1, 0}, 0},
      {"bad sync", wire(1, 1, 0, 0).Done(), 0},
      {"stated length beyond received", wire(1, 1, 1, 0).Field({1, 2, 3, 4}).Done(), 12},
      {"stated length below header", wire(1, 1, 0, 0).Done(7), 0},
      {"field header past stated length", wire(1, 1, 2, 0).Field({1, 2, 3, 4}).Done(), 0},
      {"field data past stated length", wire(1, 1, 1, 0).Field({1, 2, 3, 4, 5, 6, 7, 8}).Done(16), 0},
      {"parameter name past stated length", wire(1, 1, 0, 1).Text(L"name").Done(16), 0},
      {"parameter value header missing", wire(1, 1, 0, 1).Text(L"name").Done(), 0},
      {"parameter value past stated length", wire(1, 1, 0, 1).Param(L"n", L"value").Done(24), 0},
      {"fewer parameters than announced", wire(1, 1, 0, 3).Param(L"a", L"b").Param(L"c", L"d").Done(), 0},
  };
  // Spoils the second sync byte of the "bad sync" case; the index ties this line to the order of
  // the table.
  cases[1].b[1] = 0xFA;
  for (auto& c : cases) {
    recvbuf r(c.b);
    // Shortens only the received length: the packet states 16 bytes, but 12 are said to have
    // arrived.
    if (c.n) r.n = c.n;
    sysman::message m;
    EXPECT_FALSE(r.Decode(&m)) << c.what;
  }
}

TEST(MessageDecode, UnpaddedLastFieldAtPacketEnd) {
  // The stated length covers the data; the padding lies in the ignored bytes
  // when they were received, and is missing otherwise.
  bytes b = wire(1, 1, 1, 0).Field({9}).Done(13);
  recvbuf padded(b);
  sysman::message m;
  EXPECT_TRUE(padded.Decode(&m));
  recvbuf cut(bytes(b.begin(), b.begin() + 13));
  EXPECT_FALSE(cut.Decode(&m));
}

TEST(MessageDecode, StoresAtMostTheLimits) {
  wire manyFields(1, 2, 20, 0);
  for (int i = 0; i < 20; ++i) manyFields.Field({static_cast<uint8_t>(i)});
  recvbuf f(manyFields.Done());
  sysman::message m;
  ASSERT_TRUE(f.Decode(&m));
  EXPECT_EQ(m.m_uFieldCount, 16);
  // Field i holds the value i, so this shows that the first 16 are kept in order and the last four
  // dropped.
  EXPECT_EQ(m.m_aField[15].m_pData[0], 15);

  wire manyParams(1, 2, 0, 120);
  for (int i = 0; i < 120; ++i) manyParams.Param(std::wstring(1, static_cast<wchar_t>(L'A' + i % 26)), L"");
  recvbuf p(manyParams.Done());
  ASSERT_TRUE(p.Decode(&m));
  EXPECT_EQ(m.m_uParamCount, 100);
  // 99 % 26 is 21, and the letter 21 places after A is V.
  EXPECT_STREQ(m.m_aParam[99].m_pName, L"V");

  // Items beyond the limits are still validated.
  wire broken(1, 2, 0, 120);
  // 110 parameters are more than the 100 stored but fewer than the 120 announced, so a decoder
  // that stopped checking at 100 would wrongly accept this packet.
  for (int i = 0; i < 110; ++i) broken.Param(L"x", L"y");
  recvbuf q(broken.Done());
  EXPECT_FALSE(q.Decode(&m));
}

TEST(MessageDecode, IgnoresBytesAfterStatedLength) {
  bytes b = wire(16, 2, 1, 0).Field({1, 0, 0, 0}).Done();
  // Read as a length, these bytes would reach far beyond the packet, so decoding succeeds only if
  // they are left alone.
  b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  recvbuf r(b);
  sysman::message m;
  ASSERT_TRUE(r.Decode(&m));
  EXPECT_EQ(m.m_uFieldCount, 1);
}

// Random messages survive encoding and decoding unchanged.
TEST(MessageRoundTrip, RandomMessages) {
  // The fixed seed makes a failing iteration come back on the next run.
  std::mt19937 rng(1234);
  for (int iter = 0; iter < 500; ++iter) {
    sysman::message m = Msg(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
    // From 0 to 16 fields and, below, 0 to 11 parameters, so both limits hold. The largest message
    // is 8 + 16 * 44 + 22 * 24 = 1240 bytes, so encoding is never refused for size.
    std::vector<bytes> data(rng() % 17);
    std::vector<std::wstring> texts(2 * (rng() % 12));
    m.m_uFieldCount = static_cast<uint8_t>(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
      data[i].resize(rng() % 40);
      for (auto& x : data[i]) x = static_cast<uint8_t>(rng());
      m.m_aField[i] = {static_cast<uint16_t>(data[i].size()), data[i].data()};
    }
    m.m_uParamCount = static_cast<uint8_t>(texts.size() / 2);
    for (auto& t : texts) {
      t.resize(rng() % 6);
      // Starts at 1, because a zero character would end the text early when it is passed as a C
      // string.
      for (auto& c : t) c = static_cast<wchar_t>(1 + rng() % 0x10FFFF);
    }
    // Names sit at even indices and values at odd ones; the texts are no longer changed here, so
    // the pointers stay valid.
    for (size_t i = 0; i < texts.size() / 2; ++i) m.m_aParam[i] = {texts[2 * i].c_str(), texts[2 * i + 1].c_str()};

    recvbuf r(Encode(m));
    ASSERT_GT(r.n, 0u);
    // Padding keeps the total a multiple of 4 whatever the field lengths.
    ASSERT_EQ(r.n % 4, 0u);
    sysman::message d;
    ASSERT_TRUE(r.Decode(&d));
    ASSERT_EQ(d.m_uCode, m.m_uCode);
    ASSERT_EQ(d.m_uSub, m.m_uSub);
    ASSERT_EQ(d.m_uFieldCount, m.m_uFieldCount);
    ASSERT_EQ(d.m_uParamCount, m.m_uParamCount);
    for (size_t i = 0; i < data.size(); ++i)
      ASSERT_EQ(bytes(d.m_aField[i].m_pData, d.m_aField[i].m_pData + d.m_aField[i].m_uLength), data[i]);
    for (size_t i = 0; i < texts.size() / 2; ++i) {
      ASSERT_EQ(std::wstring(d.m_aParam[i].m_pName), texts[2 * i]);
      ASSERT_EQ(std::wstring(d.m_aParam[i].m_pValue), texts[2 * i + 1]);
    }
  }
}

TEST(MessageDump, ReadableForm) {
  static const uint8_t data[] = {0x0A, 0xFF};
  sysman::message m = Msg(96, 2);
  m.m_uFieldCount = 1;
  m.m_aField[0] = {2, data};
  m.m_uParamCount = 1;
  m.m_aParam[0] = {L"k", L"v"};
  // Capturing must start before the dump, which writes to standard error. Code, index and length
  // are expected in decimal, and data bytes as two capital hex digits each without spaces.
  testing::internal::CaptureStderr();
  sysman::DumpMessage(m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "-----Message(96,2)\nFld 0,2=0AFF\nPrm 0 \"k\"=\"v\"\n-----\n");
}

}  // namespace
