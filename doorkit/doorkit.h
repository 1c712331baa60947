/*
** doorkit.h - the door kit's public interface.
**
** A door fills a few fields of od_control, starts the session with od_init and from then on talks
** to the caller only through the od_ calls below. There is one session per process, so the control
** block and every piece of kit state are process-wide.
*/
#ifndef DOORKIT_H
#define DOORKIT_H

#include <cstdint>

/* Colour indexes in PC order, for od_set_color. */
enum {
  D_BLACK = 0, D_BLUE, D_GREEN, D_CYAN, D_RED, D_MAGENTA, D_BROWN, D_GREY,
  D_DARK_GREY, D_LIGHT_BLUE, D_LIGHT_GREEN, D_LIGHT_CYAN, D_LIGHT_RED, D_LIGHT_MAGENTA, D_YELLOW,
  D_WHITE
};

/* error_code values. */
enum {
  ERR_NONE = 0,
  ERR_MEMORY = 1,
  ERR_NOGRAPHICS = 2,
  ERR_PARAMETER = 3,
  ERR_FILEOPEN = 4,
  ERR_LIMIT = 5,
  ERR_FILEACCESS = 6, /* a shared file is locked too long or is not what it must be */
  ERR_NOREMOTE = 7,
  ERR_GENERALFAILURE = 8,
  ERR_UNSUPPORTED = 11
};

/* Connection methods, in the connection layer's numbering. */
enum {
  COM_DEFAULT = 0,
  COM_WIN32 = 3,
  COM_DOOR32 = 4,
  COM_SOCKET = 5,
  COM_STDIO = 6,
  COM_SOCKET_TELNET = 7
};

/* disable_flags bits. */
enum {
  DIS_INFOFILE = 0x0001,
  DIS_CARRIERDETECT = 0x0002,
  DIS_TIMEOUT = 0x0004,
  DIS_BPS_SETTING = 0x0008,
  DIS_LOCKED_BPS = 0x0010,
  DIS_SYSOP_KEYS = 0x0020,
  DIS_LOCAL_INPUT = 0x0040,
  DIS_DTR_DISABLE = 0x0080,
  DIS_NAME_PROMPT = 0x0100
};

/* Input event types and od_get_input flags. */
enum { EVENT_CHARACTER = 0, EVENT_EXTENDED_KEY = 1 };
enum { GETIN_NORMAL = 0x0000, GETIN_RAW = 0x0001, GETIN_NOCTRLKEYS = 0x0002 };

/* Extended key codes (PC scan codes). */
enum {
  OD_KEY_F1 = 0x3b, OD_KEY_F2 = 0x3c, OD_KEY_F3 = 0x3d, OD_KEY_F4 = 0x3e, OD_KEY_F5 = 0x3f,
  OD_KEY_F6 = 0x40, OD_KEY_F7 = 0x41, OD_KEY_F8 = 0x42, OD_KEY_F9 = 0x43, OD_KEY_F10 = 0x44,
  OD_KEY_F11 = 0x85, OD_KEY_F12 = 0x86,
  OD_KEY_UP = 0x48, OD_KEY_DOWN = 0x50, OD_KEY_LEFT = 0x4b, OD_KEY_RIGHT = 0x4d,
  OD_KEY_HOME = 0x47, OD_KEY_END = 0x4f, OD_KEY_PGUP = 0x49, OD_KEY_PGDN = 0x51,
  OD_KEY_INSERT = 0x52, OD_KEY_DELETE = 0x53
};

/* One key from the caller or the local keyboard. */
struct tODInputEvent {
  int32_t EventType;   /* EVENT_CHARACTER or EVENT_EXTENDED_KEY */
  int32_t bFromRemote; /* 1 when the byte came over the caller's connection */
  uint8_t chKeyPress;  /* the character, or the extended key code */
};

typedef void (*tODHook)(void);
typedef void (*tODConfigHandler)(char *pszKeyword, char *pszOptions);

#define OD_COLOUR_NAME_COUNT 12
#define OD_COLOUR_NAME_SIZE 33
#define OD_LOG_TEXT_COUNT 14
#define OD_LOG_DAY_COUNT 7
#define OD_LOG_MONTH_COUNT 12
#define OD_ERRORLEVEL_COUNT 6

/*
** The control block. Text fields are zero-terminated; a field of n bytes holds at most n-1
** characters.
*/
struct tODControl {
  char drop_file_path[60];
  uint32_t remote_bps;
  uint32_t connect_bps;
  uint16_t com_address;
  uint8_t com_irq;
  uint8_t com_method;
  uint8_t com_flow;
  uint16_t com_rx_size;
  uint16_t com_tx_size;
  uint8_t com_fifo_trigger;
  int32_t com_no_fifo;
  int32_t com_no_fossil;
  int32_t com_use_socket;
  int16_t com_port;
  uint32_t com_open_handle;
  int32_t cp437_to_utf8;

  char system_name[40];
  char sysop_name[40];
  char user_name[36];
  char user_location[26];
  uint8_t user_attribute;
  uint8_t drop_file_kind;
  uint8_t drop_file_extended;
  uint16_t node_number;
  uint16_t user_security;
  uint16_t user_screen_rows;
  int16_t user_time_left;
  uint16_t user_number;
  uint8_t user_ansi;
  char user_alias[36];
  uint8_t user_screen_cols;
  uint8_t error_correcting;
  uint8_t sysop_next;
  uint8_t user_avatar;
  uint8_t user_rip;

  int32_t always_clear;
  int32_t force_local;
  int32_t sysop_chat_active;
  uint16_t error_code;
  int32_t log_disabled;
  char log_file_name[80];
  uint16_t max_door_time;
  uint16_t time_withheld;
  int32_t remote_keyboard_on;
  uint16_t current_attribute;
  tODConfigHandler config_handler;
  char *config_file_name;
  uint8_t colour_char;
  uint8_t colour_delimiter;
  char colour_names[OD_COLOUR_NAME_COUNT][OD_COLOUR_NAME_SIZE];
  int32_t clear_on_exit;
  int32_t rip_no_reset;
  uint16_t disable_flags;
  int32_t inactivity_disabled;
  uint8_t custom_errorlevels;
  uint8_t errorlevel_table[OD_ERRORLEVEL_COUNT];
  int32_t full_colour;
  int32_t full_redraw;      /* od_puttext sends every cell, not only the changed ones */
  int32_t local_sound_off;  /* a bell in the output does not sound locally */
  uint16_t input_queue_size;
  int16_t inactivity_seconds;
  int16_t inactivity_warning_seconds;
  const char *log_texts[OD_LOG_TEXT_COUNT];
  int32_t no_exit;
  char program_name[40];
  char program_version[40];
  int32_t silent;
  int32_t status_line_on;
  int32_t from_local_keyboard; /* the last key od_get_key handed out came from the local keyboard */
  uint8_t user_wants_chat;     /* the caller asked to chat with the SysOp */
  uint8_t page_seconds;        /* how long od_page rings for the SysOp; 15 when 0 */

  /* Kernel messages and SysOp chat colours; session start fills the empty ones with defaults. */
  const char *time_warning_text;       /* printf text with the minutes left */
  const char *time_up_text;
  const char *inactivity_warning_text;
  const char *inactivity_timeout_text;
  const char *chat_start_text;
  const char *chat_end_text;
  uint8_t chat_sysop_colour;
  uint8_t chat_user_colour;

  /*
  ** Application hooks; the game installs only before_exit_hook. That one runs once per session,
  ** before the end of every exit (the kernel's included); kit calls made from it neither wait for
  ** keys nor run the kernel.
  */
  tODHook after_init_hook;
  tODHook before_exit_hook;
  tODHook no_drop_file_hook;
  tODHook before_shell_hook;
  tODHook after_shell_hook;
  tODHook kernel_hook;
  tODHook local_key_hook;
  tODHook kernel_message_hook;
  tODHook cmd_line_option_hook;
  tODHook cmd_line_words_hook;
  tODHook cmd_line_help_hook;

  int32_t show_command;

  /* Drop-file facts the kit does not use itself but writes back at exit. */
  char user_home_phone[16];
  char user_data_phone[16];
  char user_password[16];
  char user_last_call_date[9];
  char user_birth_date[9];
  char user_expiry_date[9];
  char user_call_time[6];      /* time of this call, "hh:mm" */
  char user_last_call_time[6];
  char event_time[6];
  char user_comment[80];
  int32_t user_times_on;
  int32_t user_uploads;
  int32_t user_downloads;
  int32_t user_kb_uploaded;
  int32_t user_kb_downloaded;
  int32_t user_kb_downloaded_today;
  int32_t user_messages_left;
  uint8_t user_is_sysop;
  uint8_t user_is_cosysop;

  /* Played to a modem at exit so that leaving the line does not hang up; "~+++~  AT&D0|  ATO|"
  ** when empty. */
  char dtr_disable_command[81];

  /* Door log: day and month abbreviations of the block header; session start fills the empty ones. */
  const char *log_day_names[OD_LOG_DAY_COUNT];
  const char *log_month_names[OD_LOG_MONTH_COUNT];

  /* Further facts of the older drop files, kept for their write-back. */
  char user_callsign[12];
  char user_sex;                /* one character, 0 when not given */
  uint8_t user_expert;          /* expert-mode flag */
  int32_t user_sf_counters[2];  /* SFDOORS.DAT lines 22 and 23 */

  /* EXITINFO.BBS facts: the minutes the caller is allowed today, the system's calls and last caller. */
  uint16_t user_time_limit;
  int32_t system_calls;
  char system_last_caller[36];
};

extern tODControl od_control;

/* Control block and lifecycle. */
tODControl *od_control_get(void);
void od_init(void);
void od_exit(int nErrorLevel, int bTermCall);
void od_kernel(void);
int od_carrier(void);
void od_set_dtr(int bHigh);
void od_chat(void);
void od_sleep(uint32_t nMilliseconds);
void od_get_time(uint32_t *pnSeconds, uint16_t *pnMilliseconds);
const char *od_get_user_id(void);
int od_set_port(int nPort);
int od_get_user_8bit(void);
void od_set_user_8bit(int bEightBit);

/*
** Command line, read before od_init. od_parse_cmd_line is for Windows GUI programs (and the Linux
** build), od_parse_cmd_line_cons for console programs; the wrong one ends the process.
*/
void od_parse_cmd_line(const char *pszCmdLine);
void od_parse_cmd_line_cons(int nArgCount, const char *const *papszArgs);
char **od_split_cmd_line(const char *pszCmdLine, int *pnArgCount);
void od_free_split_cmd_line(char **papszArgs);

/* Output. */
void od_disp_str(const char *pszToDisplay);
void od_disp(const char *pachBuffer, int nSize, int bLocalEcho);
void od_putch(int chToDisplay);
void od_repeat(char chValue, uint8_t btTimes);
void od_set_color(int nForeground, int nBackground);
void od_set_attrib(int nColour);
void od_clr_scr(void);
void od_clr_line(void);
void od_set_cursor(int nRow, int nColumn);
void od_get_cursor(int *pnRow, int *pnColumn);
void od_printf(const char *pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
uint8_t od_color_config(const char *pszColourDesc);

/* Input. */
char od_get_key(int bWait);
int od_key_pending(void);
void od_clear_keybuffer(void);
int od_get_input(tODInputEvent *pInputEvent, int32_t nTimeoutMs, uint16_t wFlags);
int od_get_input_until(tODInputEvent *pInputEvent, uint32_t nDeadlineSeconds,
                       uint16_t nDeadlineMs, uint16_t wFlags);
char od_get_answer(const char *pszOptions);
void od_input_str(char *pszInput, int nMaxLength, unsigned char chMin, unsigned char chMax);

/*
** The caller pages the SysOp: asks for a reason, marks that the caller wants to chat (the local
** window shows it) and rings for page_seconds. A SysOp who answers starts chat mode, which runs
** inside this call; without an answer the want-chat mark stays for the SysOp to see.
*/
void od_page(void);

/*
** The SysOp's status line in the local window: settings 0 to 7 draw it below the output area
** (rows 24 and 25), 8 blanks those rows. Only in a Windows GUI program with its local window
** shown (error 11 otherwise), and only while status_line_on is set.
*/
enum { STATUS_NORMAL = 0, STATUS_NONE = 8 };
void od_set_statusline(int nSetting);

/*
** Status-line personalities, the BBS styles a SysOp knows: "Standard", "PCBoard",
** "RemoteAccess" and "Wildcat" (names compared without case), and up to 8 more of the program's
** own. The kit draws one look for all of them. Windows GUI programs (and the Linux build) only;
** elsewhere error 11.
*/
typedef void (*tODPersonalityProc)(uint8_t btOperation);
#define OD_PERSONALITY_NAME_SIZE 33
int od_set_personality(const char *pszName);
int od_add_personality(const char *pszName, uint8_t btOutputTop, uint8_t btOutputBottom,
                       tODPersonalityProc pfPersonality);

/*
** Child programs. The session is suspended while the child runs (the caller's output is sent
** first, the kernel does not run), the caller's screen is drawn again afterwards and the idle
** time starts anew; the minutes spent count as the caller's. The caller's line is not passed to
** the child unless OD_SPAWN_KEEP_LINE asks for it (then the child finds it under the handle
** number in com_open_handle).
** od_spawn runs a command line (program and arguments, split like the door's own command line)
** and returns 1 when it ran, 0 on failure. od_spawnvpe runs pszPath (looked up on the search path
** when it names no directory) with the argument vector papszArgs (null-terminated; element 0 is
** the program's name; null gives just pszPath) and the environment papszEnviro ("NAME=value"
** texts, null-terminated; null keeps the door's), and returns the child's exit code, or -1 on
** failure. Failures: error 3 for a missing path or an unknown mode, 8 when the child could not be
** started or did not end normally.
*/
enum { OD_SPAWN_WAIT = 0x0000, OD_SPAWN_KEEP_LINE = 0x0100 };
int od_spawn(const char *pszCommandLine);
int od_spawnvpe(int nModeFlag, const char *pszPath, const char *const *papszArgs,
                const char *const *papszEnviro);

/* Door log (off until opened). */
int od_log_open(void);
int od_log_write(const char *pszText);

/*
** Node reservations: a first-come-first-served lock by name shared by the sessions of all nodes
** through one file. Dormant unless od_reserve_configure names the file before od_init.
*/
#define OD_RESERVE_FOREVER 4294967295u
int od_reserve_configure(const char *pszPath);
int od_reserve_request(const char *pszName);
int od_reserve_wait(uint32_t nMilliseconds);
int od_reserve_wait_until(uint32_t nSeconds, uint16_t nMilliseconds);
int od_reserve_end(void);

/* Screen blocks and screen save. */
enum { SCROLL_NORMAL = 0x0000, SCROLL_NO_CLEAR = 0x0001 };
int od_gettext(int nLeft, int nTop, int nRight, int nBottom, void *pBlock);
int od_puttext(int nLeft, int nTop, int nRight, int nBottom, void *pBlock);
int od_scroll(int nLeft, int nTop, int nRight, int nBottom, int nDistance, uint16_t nFlags);
int od_save_screen(void *pBuffer);
int od_restore_screen(void *pBuffer);
uint32_t od_save_screen_size(void);
int od_save_screen_ex(void *pBuffer, uint32_t nBufferSize);
int od_restore_screen_ex(const void *pBuffer, uint32_t nBufferSize);

#endif
