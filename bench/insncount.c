/* A qemu TCG plugin (qemu-user, plugin API version 1) that counts the guest
 * instructions the main thread runs between two marks, leaving out what runs
 * inside chosen functions (from their entry until the return to their
 * caller). Its one argument names a file of lines "on ADDR", "off ADDR",
 * "skip ADDR" and "out PATH" (addresses in hex): each run of "on" starts a
 * stretch, "off" ends it, and at exit PATH gets one line per stretch, the
 * instructions counted and those left out. The plugin interface is declared
 * here as qemu 7.2 exports it. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn* insn);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

enum { KIND_PLAIN, KIND_ON, KIND_OFF, KIND_SKIP };
enum { MAX_SKIP = 32, MAX_STRETCH = 4096 };

struct block {
  uint64_t start, end; /* end: just past the last instruction */
  uint32_t n;
  uint32_t kind;
  uint64_t counted; /* over every stretch */
  struct block* next;
};

static uint64_t g_on, g_off, g_skip[MAX_SKIP];
static int g_skipCount;
static char g_out[4096], g_prof[4096];
static struct block* g_blocks;
static int g_counting, g_stretches;
static uint64_t g_return, g_lastEnd;
static uint64_t g_counted[MAX_STRETCH], g_left[MAX_STRETCH];

static void OnExec(unsigned int vcpu, void* userdata) {
  struct block* b = userdata;
  if (vcpu != 0) return; /* the main thread only */
  if (b->kind == KIND_ON && g_stretches < MAX_STRETCH) {
    g_counting = 1;
    ++g_stretches;
  } else if (b->kind == KIND_OFF) {
    g_counting = 0;
  }
  if (g_counting) {
    const int k = g_stretches - 1;
    if (g_return) {
      if (b->start == g_return) {
        g_return = 0;
        g_counted[k] += b->n;
        b->counted += b->n;
      } else {
        g_left[k] += b->n;
      }
    } else if (b->kind == KIND_SKIP) {
      g_return = g_lastEnd; /* the block that called ended with the call */
      g_left[k] += b->n;
    } else {
      g_counted[k] += b->n;
      b->counted += b->n;
    }
  }
  g_lastEnd = b->end;
}

static void OnTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  struct block* b = calloc(1, sizeof *b);
  if (!b) abort();
  const size_t n = qemu_plugin_tb_n_insns(tb);
  b->start = qemu_plugin_tb_vaddr(tb);
  b->n = (uint32_t)n;
  if (n) {
    const struct qemu_plugin_insn* last = qemu_plugin_tb_get_insn(tb, n - 1);
    b->end = qemu_plugin_insn_vaddr(last) + qemu_plugin_insn_size(last);
  }
  if (b->start == g_on) b->kind = KIND_ON;
  else if (b->start == g_off) b->kind = KIND_OFF;
  for (int i = 0; i < g_skipCount; ++i)
    if (b->start == g_skip[i]) b->kind = KIND_SKIP;
  b->next = g_blocks;
  g_blocks = b;
  qemu_plugin_register_vcpu_tb_exec_cb(tb, OnExec, QEMU_PLUGIN_CB_NO_REGS, b);
}

static void OnExit(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  FILE* f = fopen(g_out, "w");
  if (!f) return;
  for (int k = 0; k < g_stretches; ++k)
    fprintf(f, "%llu %llu\n", (unsigned long long)g_counted[k], (unsigned long long)g_left[k]);
  fclose(f);
  if (!g_prof[0] || !(f = fopen(g_prof, "w"))) return;
  for (const struct block* b = g_blocks; b; b = b->next)
    if (b->counted) fprintf(f, "%llx %llu\n", (unsigned long long)b->start, (unsigned long long)b->counted);
  fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const void* info, int argc,
                                                               char** argv) {
  (void)info;
  const char* cfg = NULL;
  for (int i = 0; i < argc; ++i)
    if (strncmp(argv[i], "cfg=", 4) == 0) cfg = argv[i] + 4;
  FILE* f = cfg ? fopen(cfg, "r") : NULL;
  if (!f) return -1;
  char key[16], value[4096];
  while (fscanf(f, "%15s %4095s", key, value) == 2) {
    if (strcmp(key, "on") == 0) g_on = strtoull(value, NULL, 16) & ~1ull;
    else if (strcmp(key, "off") == 0) g_off = strtoull(value, NULL, 16) & ~1ull;
    else if (strcmp(key, "skip") == 0 && g_skipCount < MAX_SKIP) g_skip[g_skipCount++] = strtoull(value, NULL, 16) & ~1ull;
    else if (strcmp(key, "out") == 0) snprintf(g_out, sizeof g_out, "%s", value);
    else if (strcmp(key, "prof") == 0) snprintf(g_prof, sizeof g_prof, "%s", value);
  }
  fclose(f);
  if (!g_on || !g_off || !g_out[0]) return -1;
  qemu_plugin_register_vcpu_tb_trans_cb(id, OnTranslate);
  qemu_plugin_register_atexit_cb(id, OnExit, NULL);
  return 0;
}
