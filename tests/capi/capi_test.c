/* A host written in C: only the public header, only the shared library. */
#define _POSIX_C_SOURCE 200809L

#include <halve13b.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int Failures = 0;

#define CHECK(Condition)                                                  \
  do {                                                                    \
    if (!(Condition)) {                                                   \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #Condition); \
      ++Failures;                                                         \
    }                                                                     \
  } while (0)

static void Put32(unsigned char* P, uint32_t V) {
  P[0] = (unsigned char)V;
  P[1] = (unsigned char)(V >> 8);
  P[2] = (unsigned char)(V >> 16);
  P[3] = (unsigned char)(V >> 24);
}

static uint32_t Get32(const unsigned char* P) {
  return (uint32_t)P[0] | (uint32_t)P[1] << 8 | (uint32_t)P[2] << 16 | (uint32_t)P[3] << 24;
}

/* A white 24-bit image of Width x Height pixels at 200 dpi with a few black bars near the
 * bottom, behind a header of HeaderSize bytes, in a movable block as the read takes it. */
static E13B_IMAGE MakeCheque(int32_t Width, int32_t Height, uint32_t HeaderSize) {
  const uint32_t RowBytes = ((uint32_t)Width * 24 + 31) / 32 * 4;
  const size_t Size = HeaderSize + (size_t)RowBytes * (size_t)Height;
  const E13B_IMAGE Block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, Size);
  unsigned char* P = (unsigned char*)GlobalLock(Block);
  if (P == NULL) return 0;
  Put32(P, HeaderSize);
  Put32(P + 4, (uint32_t)Width);
  Put32(P + 8, (uint32_t)Height);
  P[12] = 1;  /* planes */
  P[14] = 24; /* bits per pixel */
  Put32(P + 20, RowBytes * (uint32_t)Height);
  Put32(P + 24, 7874); /* 200 dpi */
  Put32(P + 28, 7874);
  memset(P + HeaderSize, 0xFF, Size - HeaderSize);
  /* Rows are stored bottom-up: row 10 from the bottom is 10 rows in. */
  for (int32_t y = 10; y < 30; ++y)
    for (int32_t x = 20; x < Width - 20; ++x)
      if ((x / 6) % 3 == 0) memset(P + HeaderSize + (size_t)y * RowBytes + (size_t)x * 3, 0, 3);
  GlobalUnlock(Block);
  return Block;
}

/* A host may keep its block locked across a read: the longer header is rewritten where the
 * host's pointer still sees it, followed by the same pixels. */
static void ReadKeepsALockedBlockInPlace(E13B_SESSION Session) {
  const E13B_IMAGE Block = MakeCheque(600, 120, 124);
  unsigned char* P = (unsigned char*)GlobalLock(Block);
  CHECK(P != NULL);
  if (P == NULL) return;
  const size_t Pixels = GlobalSize(Block) - 124;
  unsigned char* Before = malloc(Pixels);
  memcpy(Before, P + 124, Pixels);
  CHECK(E13B_Read(Session, Block, 0) == E13B_OK);
  CHECK(Get32(P) == 40);
  CHECK(Get32(P + 4) == 600 && Get32(P + 8) == 120);
  CHECK(memcmp(P + 40, Before, Pixels) == 0);
  CHECK(GlobalSize(Block) == 40 + Pixels);
  CHECK(GlobalLock(Block) == P);
  GlobalUnlock(Block);
  GlobalUnlock(Block);
  free(Before);
  E13B_FreeImage(Session, Block);
}

/* Only a regular file is loaded: a pipe nobody writes to, a directory and a device are refused
 * at once. A child does the loads so that a load that blocks ends with the alarm. */
static void LoadRefusesWhatIsNotARegularFile(E13B_SESSION Session) {
  char Folder[] = "/tmp/capiXXXXXX";
  CHECK(mkdtemp(Folder) != NULL);
  char Fifo[64];
  snprintf(Fifo, sizeof Fifo, "%s/pipe.bmp", Folder);
  CHECK(mkfifo(Fifo, 0600) == 0);
  const pid_t Child = fork();
  CHECK(Child >= 0);
  if (Child == 0) {
    alarm(10);
    const int Refused = E13B_LoadImage(Session, Fifo) == E13B_ERROR_LOAD &&
                        E13B_LoadImage(Session, Folder) == E13B_ERROR_LOAD &&
                        E13B_LoadImage(Session, "/dev/zero") == E13B_ERROR_LOAD;
    _exit(Refused ? 0 : 1);
  }
  int Status = 0;
  CHECK(waitpid(Child, &Status, 0) == Child);
  CHECK(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  remove(Fifo);
  rmdir(Folder);
}

int main(void) {
  E13B_SESSION Session = NULL;
  CHECK(E13B_Init("", "", &Session) == E13B_OK);
  CHECK(Session != NULL);

  CHECK(E13B_SetParameter(Session, E13B_PARAM_RECOGNIZE_SPACES, 0) == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_ENGINE, 0) == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_EXPECTED_CHARS, 0) == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_SYMBOL_TRANSIT, 'T') == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_SYMBOL_AMOUNT, 'A') == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_SYMBOL_ONUS, 'O') == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_SYMBOL_DASH, 'D') == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_MAX_RESOLUTION, 150) == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_MAX_RESOLUTION, 0) == E13B_ERROR_FAILED);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_COLOUR_CHANNELS, 1) == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_PATTERN, (intptr_t) "T[0-9]{9}T") == E13B_OK);
  CHECK(E13B_SetParameter(Session, E13B_PARAM_PATTERN, 0) == E13B_OK);
  CHECK(E13B_SetParameter(Session, 11, 1) == E13B_ERROR_PARAMETER);

  const E13B_IMAGE Image = MakeCheque(600, 120, 40);
  CHECK(Image != 0);
  CHECK(E13B_Read(Session, Image, 0) == E13B_OK);

  int32_t Lines = 0, Length = -1;
  CHECK(E13B_ResultLinesCount(Session, &Lines) == E13B_OK && Lines == 1);
  CHECK(E13B_ResultLineLength(Session, 0, &Length) == E13B_OK && Length >= 0);
  if (Length >= 0) {
    char* Chars = malloc((size_t)Length + 1);
    float* Confidences = malloc(sizeof(float) * ((size_t)Length + 1));
    E13B_RECT* Rects = malloc(sizeof(E13B_RECT) * ((size_t)Length + 1));
    CHECK(E13B_ResultLineChars(Session, 0, Chars) == E13B_OK);
    CHECK(strlen(Chars) == (size_t)Length);
    CHECK(E13B_ResultLineConfidences(Session, 0, Confidences) == E13B_OK);
    CHECK(E13B_ResultLineRects(Session, 0, Rects) == E13B_OK);
    for (int32_t i = 0; i < Length; ++i) {
      CHECK(Confidences[i] >= 0 && Confidences[i] <= 100);
      CHECK(Rects[i].Left <= Rects[i].Right && Rects[i].Top <= Rects[i].Bottom);
    }
    printf("read \"%s\"\n", Chars);
    free(Chars);
    free(Confidences);
    free(Rects);
  }
  CHECK(E13B_ResultLineLength(Session, 1, &Length) == E13B_ERROR_LINE && Length == 0);

  /* The other engine reads the same block. */
  CHECK(E13B_SetParameter(Session, E13B_PARAM_ENGINE, 1) == E13B_OK);
  CHECK(E13B_Read(Session, Image, 0) == E13B_OK);
  CHECK(E13B_ResultLineLength(Session, 0, &Length) == E13B_OK && Length >= 0);

  const E13B_IMAGE Missing = E13B_LoadImage(Session, "/nonexistent/cheque.bmp");
  CHECK(Missing == E13B_ERROR_LOAD);
  CHECK(E13B_Read(Session, Missing, 0) == E13B_ERROR_READ);
  E13B_FreeImage(Session, Missing);
  CHECK(E13B_ImportImage(Session, 0, 0) == 0);
  LoadRefusesWhatIsNotARegularFile(Session);
  ReadKeepsALockedBlockInPlace(Session);

  E13B_FreeImage(Session, Image);
  CHECK(GlobalSize(Image) == 0); /* released */
  CHECK(E13B_Read(Session, Image, 0) == E13B_ERROR_READ);

  CHECK(E13B_Done(Session) == E13B_OK);
  CHECK(E13B_Done(Session) == E13B_ERROR_FAILED);
  CHECK(E13B_Read(Session, 0, 0) == E13B_ERROR_READ);

  if (Failures != 0) fprintf(stderr, "%d checks failed\n", Failures);
  return Failures == 0 ? 0 : 1;
}
