/* A C program written against visa.h alone: formatted I/O with a simulated counter, the way a
 * user's program calls it. Prints each failure and exits nonzero when there was any. */
#include <stdio.h>
#include <string.h>

#include "visa.h"

/* Counts failed checks. main stops early when opening failed and exits nonzero when the count is
   above zero. */
static int failures = 0;

/* Prints the label and counts a failure only when ok is zero. */
static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* Any status other than VI_SUCCESS counts as a failure, including positive completion codes. */
static void CheckStatus(ViStatus status, const char* what) {
  if (status != VI_SUCCESS) {
    fprintf(stderr, "FAILED: %s (status 0x%08X)\n", what, (unsigned)status);
    ++failures;
  }
}

int main(void) {
  ViSession rm = VI_NULL, vi = VI_NULL;
  ViChar text[256], model[16];
  ViInt32 size = 0, code = -1, count = 0;
  ViReal64 scale = 0, values[3] = {0, 0, 0};
  ViInt32 numbers[4] = {0, 0, 0, 0};
  ViChar line[64];

  CheckStatus(viOpenDefaultRM(&rm), "viOpenDefaultRM");
  CheckStatus(viOpen(rm, "USB0::0x1A5B::0x1004::AB12345678::INSTR", VI_NULL, 2000, &vi), "viOpen");
  /* Nothing below can run without a session. */
  if (failures) return 1;

  CheckStatus(viPrintf(vi, "*IDN?\n"), "viPrintf *IDN?");
  CheckStatus(viScanf(vi, "%t", text), "viScanf %t");
  Check(strcmp(text, "Zarnith,ZC4100,AB12345678,1.03\n") == 0, "identity read with %t");

  CheckStatus(viQueryf(vi, "%s\n", "%*[^,],%s", "*IDN?", text), "viQueryf %s");
  Check(strcmp(text, "ZC4100,AB12345678,1.03") == 0, "identity rest read with %s");

  /* For %#[ and %#s, size goes in as the buffer's capacity and comes back as the length stored. */
  size = (ViInt32)sizeof model;
  /* %*[^,] skips everything up to the first comma, then %#[^,] stores the model up to the next
     comma. */
  CheckStatus(viQueryf(vi, "*IDN?\n", "%*[^,],%#[^,]", &size, model), "viQueryf %#[");
  Check(size == 6 && strcmp(model, "ZC4100") == 0, "model read with a sized buffer");

  /* A capacity of 4 leaves room for three characters and the NUL, so the call stores "Zar" and
     reports 3. */
  size = 4;
  CheckStatus(viQueryf(vi, "*IDN?\n", "%#s", &size, model), "viQueryf %#s");
  Check(size == 3 && strcmp(model, "Zar") == 0, "%#s stops at the buffer's size");

  CheckStatus(viQueryf(vi, "SYST:ERR?\n", "%d", &code), "viQueryf %d");
  Check(code == 0, "error queue empty");

  CheckStatus(viQueryf(vi, "TRAC? %s\n", "%lf", "SCALE", &scale), "viQueryf %lf");
  Check(scale == 1.0, "math scale read with %lf");

  CheckStatus(
      viQueryf(vi, "*ESR?;*STB?;*TST?\n", "%d;%d;%d", &numbers[0], &numbers[1], &numbers[2]),
      "viQueryf %d;%d;%d");
  Check(numbers[0] == 0 && numbers[1] == 0 && numbers[2] == 0, "three status answers");

  /* Arrays and strings without the instrument. */
  CheckStatus(viSScanf(vi, (ViConstBuf) "1.5,-2.25,3E2", "%,3lf", values), "viSScanf %,3lf");
  Check(values[0] == 1.5 && values[1] == -2.25 && values[2] == 300.0, "array of doubles");
  count = 4;
  /* count goes in as the array capacity (4) and comes back as the number of values parsed (3). */
  CheckStatus(viSScanf(vi, (ViConstBuf) "7,8,9", "%,#d", &count, numbers), "viSScanf %,#d");
  Check(count == 3 && numbers[0] == 7 && numbers[2] == 9, "array with a count");
  /* %@3f prints 1e7 in exponent form, and %,3d prints the first three elements of numbers
     separated by commas. */
  CheckStatus(viSPrintf(vi, (ViPBuf)line, "CONF:FREQ %@3f;%,3d\n", 1e7, numbers), "viSPrintf");
  Check(strcmp(line, "CONF:FREQ 1.000000E+07;7,8,9\n") == 0, "printed command");

  /* "%q" is not a known conversion, so the call is refused with an invalid-format status. */
  Check(viPrintf(vi, "%q") == VI_ERROR_INV_FMT, "bad format refused");
  CheckStatus(viClose(vi), "viClose");
  /* After viClose the handle names nothing, so a call on it gets invalid object. */
  Check(viPrintf(vi, "*IDN?\n") == VI_ERROR_INV_OBJECT, "closed session refused");
  viClose(rm);
  if (failures == 0) printf("formatted_client: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
