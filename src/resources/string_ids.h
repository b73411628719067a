/*
 * Names the numeric ids of the interface strings as compile-time unsigned constants, grouped by
 * the window or feature that loads them. Within most groups the ids run without a gap. Many groups
 * end with a _FIRST and _LAST pair holding the group's lowest and highest id, so the group can be
 * walked as one closed range. Nothing ties a name to its text except the number, so a number
 * changed here must match the same entry in every string table.
 */
#pragma once
// The string ids the code loads, by what they say. The numbers are the string tables'
// own; the texts are in strings_en.cpp and its two sister tables.

namespace wing {

// ---- the main window's controls and captions ---------------------------------------
inline constexpr unsigned IDS_ABOUT_ITEM = 101;
// The main window's ids run from 101 to 192 with gaps, and this group has no _FIRST/_LAST pair, so
// it cannot be walked as a range.
inline constexpr unsigned IDS_GROUP_TIME = 104;
inline constexpr unsigned IDS_GROUP_LINK = 105;
inline constexpr unsigned IDS_PORT_NOTE = 106;
inline constexpr unsigned IDS_GROUP_SETTING = 107;
inline constexpr unsigned IDS_START_NOW = 108;
inline constexpr unsigned IDS_START_RESERVED = 109;
inline constexpr unsigned IDS_SETTING = 110;
inline constexpr unsigned IDS_GROUP_DATA = 111;
inline constexpr unsigned IDS_MAP_NOTE = 112;
inline constexpr unsigned IDS_STATUS = 113;
inline constexpr unsigned IDS_READ_SAVE = 114;
inline constexpr unsigned IDS_OPEN_FOLDER = 115;
inline constexpr unsigned IDS_EXIT = 116;
// Seven consecutive ids, 117 to 123. A weekday counted from 0 for Sunday gives its id as
// IDS_SUNDAY plus that count; for example, 3 gives 120.
inline constexpr unsigned IDS_SUNDAY = 117;  // to 123, Saturday
// Three consecutive ids, 124 to 126. The two constants that follow name the other two by their own
// numbers.
inline constexpr unsigned IDS_RECORD_MODE_30S = 124;  // 124..126 the interval modes
inline constexpr unsigned IDS_RECORD_MODE_3MIN = 125;
inline constexpr unsigned IDS_RECORD_MODE_AFTER_HOUR = 126;
// Status code n has the id 127 + n for n from 0 to 14, so code 14 is 141. The next named id,
// IDS_DISCONNECT, is 143.
inline constexpr unsigned IDS_FIRST_STATUS_CODE = 127;  // codes 0..14 are 127..141
inline constexpr unsigned IDS_DISCONNECT = 143;
inline constexpr unsigned IDS_NOTE_1 = 144;
inline constexpr unsigned IDS_NOTE_2 = 145;
inline constexpr unsigned IDS_RESERVED_START_LINE = 146;
inline constexpr unsigned IDS_RECORD_MODE_LINE = 147;
inline constexpr unsigned IDS_PORT_NOT_OPENED = 148;
inline constexpr unsigned IDS_NO_LOG_DATA = 149;
inline constexpr unsigned IDS_READ_ERROR = 150;
inline constexpr unsigned IDS_READ_SAVE_DONE = 151;
inline constexpr unsigned IDS_READING_COUNT = 152;
inline constexpr unsigned IDS_DOWNLOADING = 153;
inline constexpr unsigned IDS_NO_RESPONSE_PREFIX = 154;
inline constexpr unsigned IDS_RECEIVED_COMMAND = 155;
inline constexpr unsigned IDS_PRODUCT_LINE = 156;
inline constexpr unsigned IDS_LINK = 157;
inline constexpr unsigned IDS_YOUR_SETTING = 159;
inline constexpr unsigned IDS_SUMMARY_RECORD_MODE = 160;
inline constexpr unsigned IDS_SUMMARY_START_TIME = 161;
inline constexpr unsigned IDS_RACE_NOT_STARTED = 162;
inline constexpr unsigned IDS_RACE_TIME = 163;
inline constexpr unsigned IDS_PICK_FUTURE_TIME = 165;
inline constexpr unsigned IDS_BATTERY_LOW = 166;
inline constexpr unsigned IDS_CONFIG_MISSING = 169;
inline constexpr unsigned IDS_TRAINING_MODE = 170;
inline constexpr unsigned IDS_NACK = 171;
inline constexpr unsigned IDS_RESET_AND_RETRY = 172;
inline constexpr unsigned IDS_NO_RESPONSE = 173;
inline constexpr unsigned IDS_RACING_MODE = 178;
inline constexpr unsigned IDS_MAP_FOLDER_MISSING = 181;
inline constexpr unsigned IDS_OLD_FIRMWARE = 182;
inline constexpr unsigned IDS_AUTO_READ = 185;
inline constexpr unsigned IDS_INSERT_BOARD = 186;
inline constexpr unsigned IDS_AUTO_SET = 187;
inline constexpr unsigned IDS_NO_TRACK_POINT = 188;
inline constexpr unsigned IDS_NO_SERIAL = 189;
inline constexpr unsigned IDS_SWITCH_TO_ON = 190;
inline constexpr unsigned IDS_SWITCH_TO_OFF = 191;
inline constexpr unsigned IDS_GENERATING_FILES = 192;

// ---- the flight view ------------------------------------------------------------
inline constexpr unsigned IDS_FLIGHT_TITLE = 196;
// The flight view's ids run without a gap from 196 to 227, thirty-two strings, yet the group has
// no _FIRST/_LAST pair.
inline constexpr unsigned IDS_FLIGHT_RELEASE = 197;
inline constexpr unsigned IDS_FLIGHT_ARRIVAL = 198;
inline constexpr unsigned IDS_FLIGHT_TIME = 199;
inline constexpr unsigned IDS_FLIGHT_DISTANCE = 200;
inline constexpr unsigned IDS_FLIGHT_VELOCITY = 201;
inline constexpr unsigned IDS_FLIGHT_PATH = 202;
inline constexpr unsigned IDS_FLIGHT_EFFICIENCY = 203;
inline constexpr unsigned IDS_FLIGHT_SPEED = 204;
inline constexpr unsigned IDS_FLIGHT_LOGGER_SPEED = 205;
inline constexpr unsigned IDS_FLIGHT_ALTITUDE = 206;
inline constexpr unsigned IDS_FLIGHT_RESTS = 207;
inline constexpr unsigned IDS_FLIGHT_LEFT_OUT = 208;
inline constexpr unsigned IDS_FLIGHT_ESTIMATED = 209;
inline constexpr unsigned IDS_FLIGHT_NOT_ARRIVED = 210;
inline constexpr unsigned IDS_FLIGHT_NO_LOFT = 211;
inline constexpr unsigned IDS_FLIGHT_SPEED_AXIS = 212;
inline constexpr unsigned IDS_FLIGHT_ALTITUDE_AXIS = 213;
inline constexpr unsigned IDS_FLIGHTS_ITEM = 214;
inline constexpr unsigned IDS_FLIGHTS_TITLE = 215;
inline constexpr unsigned IDS_FLIGHT_OPEN = 216;
inline constexpr unsigned IDS_FLIGHT_DAMAGED = 217;
inline constexpr unsigned IDS_FLIGHT_CLOSE = 218;
inline constexpr unsigned IDS_FLIGHT_SAVE_MAP = 219;
inline constexpr unsigned IDS_FLIGHT_SAVE_CHART = 220;
inline constexpr unsigned IDS_FLIGHT_ADD_TO_LIST = 221;
inline constexpr unsigned IDS_FLIGHT_ADDED = 222;
inline constexpr unsigned IDS_FLIGHT_NOT_SAVED = 223;
inline constexpr unsigned IDS_FLIGHT_RELEASE_POINT = 224;
inline constexpr unsigned IDS_FLIGHT_RELEASE_TIME = 225;
inline constexpr unsigned IDS_FLIGHT_APPLY = 226;
// The settings window also loads this id when a loft's position does not parse.
inline constexpr unsigned IDS_FLIGHT_BAD_POSITION = 227;

// ---- the settings window ----------------------------------------------------------
inline constexpr unsigned IDS_SETTINGS_ITEM = 228;
inline constexpr unsigned IDS_SETTINGS_TITLE = 229;
// The language combo's three items follow as 231 to 233. The combo keeps its own choice numbers as
// item data, not these ids.
inline constexpr unsigned IDS_SETTINGS_LANGUAGE = 230;
inline constexpr unsigned IDS_SETTINGS_LANGUAGE_SYSTEM = 231;
inline constexpr unsigned IDS_SETTINGS_LANGUAGE_ENGLISH = 232;
inline constexpr unsigned IDS_SETTINGS_LANGUAGE_ZH_CN = 233;
inline constexpr unsigned IDS_SETTINGS_RECORDING = 234;
inline constexpr unsigned IDS_SETTINGS_THRESHOLD = 235;
inline constexpr unsigned IDS_SETTINGS_NTP = 236;
inline constexpr unsigned IDS_SETTINGS_NTP_SERVER = 237;
inline constexpr unsigned IDS_SETTINGS_MODE = 238;
inline constexpr unsigned IDS_SETTINGS_PERSONAL = 239;
inline constexpr unsigned IDS_SETTINGS_STATION = 240;
inline constexpr unsigned IDS_SETTINGS_PORT = 241;
inline constexpr unsigned IDS_SETTINGS_NOT_CONNECTED = 242;
inline constexpr unsigned IDS_SETTINGS_LOG_FOLDER = 243;
inline constexpr unsigned IDS_SETTINGS_BROWSE = 244;
inline constexpr unsigned IDS_SETTINGS_GPX = 245;
inline constexpr unsigned IDS_SETTINGS_LOFTS = 246;
inline constexpr unsigned IDS_SETTINGS_LOFT_NAME = 247;
inline constexpr unsigned IDS_SETTINGS_LOFT_POSITION = 248;
inline constexpr unsigned IDS_SETTINGS_ADD_LOFT = 249;
inline constexpr unsigned IDS_SETTINGS_REMOVE_LOFT = 250;
inline constexpr unsigned IDS_SETTINGS_ARRIVAL_RADIUS = 251;
inline constexpr unsigned IDS_SETTINGS_OPEN_AFTER_SAVE = 252;
inline constexpr unsigned IDS_SETTINGS_OK = 253;
inline constexpr unsigned IDS_SETTINGS_CANCEL = 254;
inline constexpr unsigned IDS_SETTINGS_NEXT_START = 255;
inline constexpr unsigned IDS_SETTINGS_IN_FORCE = 256;
inline constexpr unsigned IDS_SETTINGS_SAVED_TO = 257;
inline constexpr unsigned IDS_SETTINGS_NOT_SAVED = 258;
inline constexpr unsigned IDS_SETTINGS_FOLDER_NOT_FULL = 259;
inline constexpr unsigned IDS_SETTINGS_SAME_LOFT_NAME = 260;
inline constexpr unsigned IDS_SETTINGS_CANNOT_STORE = 261;
inline constexpr unsigned IDS_SETTINGS_BAD_SERVER = 262;
inline constexpr unsigned IDS_SETTINGS_GROUP_GENERAL = 263;
inline constexpr unsigned IDS_SETTINGS_GROUP_CLOCK = 264;
inline constexpr unsigned IDS_SETTINGS_GROUP_CONNECTION = 265;
inline constexpr unsigned IDS_SETTINGS_GROUP_FILES = 266;
inline constexpr unsigned IDS_SETTINGS_GROUP_FLIGHT = 267;
// Numbered inside the settings run, which goes from 228 to 269 without a gap, despite its FLIGHT
// prefix.
inline constexpr unsigned IDS_FLIGHT_LOFT = 268;
// The settings window shows this id when a loft row has a name but no position.
inline constexpr unsigned IDS_SETTINGS_LOFT_MISSING = 269;

// ---- the command line ----------------------------------------------------------
inline constexpr unsigned IDS_CLI_SERIAL = 270;
// The command line's ids run from 270 to 288 without a gap, starting right after the settings run.
inline constexpr unsigned IDS_CLI_FIRMWARE = 271;
inline constexpr unsigned IDS_CLI_BATTERY = 272;
inline constexpr unsigned IDS_CLI_SWITCH = 273;
inline constexpr unsigned IDS_CLI_START = 274;
inline constexpr unsigned IDS_CLI_CLOCK = 275;
inline constexpr unsigned IDS_CLI_CLOCK_DIFFERENCE = 276;
inline constexpr unsigned IDS_CLI_NO_ADAPTER = 277;
inline constexpr unsigned IDS_CLI_PORT_MISSING = 278;
inline constexpr unsigned IDS_CLI_SETTING_HELD = 279;
inline constexpr unsigned IDS_CLI_SETTING_NOT_HELD = 280;
inline constexpr unsigned IDS_CLI_ASK_CONTINUE = 281;
inline constexpr unsigned IDS_CLI_NEEDS_YES = 282;
inline constexpr unsigned IDS_CLI_RECORDS = 283;
inline constexpr unsigned IDS_CLI_ARCHIVE = 284;
inline constexpr unsigned IDS_CLI_FOLDER = 285;
inline constexpr unsigned IDS_CLI_WAITING = 286;
inline constexpr unsigned IDS_CLI_TAKEN_AWAY = 287;
inline constexpr unsigned IDS_CLI_INTERRUPTED = 288;

// ---- the map -------------------------------------------------------------------
inline constexpr unsigned IDS_MAP_OFFLINE = 300;
// 521 lies just past IDS_RACEOPEN_LAST (520) and below IDS_RACEBIRDS_FIRST (600), so none of the
// _FIRST/_LAST ranges in this header includes it.
inline constexpr unsigned IDS_MAP_TILES_MISSING = 521;

// ---- the settings window's map fields -------------------------------------------
inline constexpr unsigned IDS_SETTINGS_GROUP_MAP = 320;
// The settings window's map fields run from 320 to 337 without a gap and have no _FIRST/_LAST
// pair.
inline constexpr unsigned IDS_SETTINGS_TILE_URL = 321;
inline constexpr unsigned IDS_SETTINGS_ATTRIBUTION = 322;
inline constexpr unsigned IDS_SETTINGS_MAX_ZOOM = 323;
inline constexpr unsigned IDS_SETTINGS_TILE_CACHE = 324;
inline constexpr unsigned IDS_SETTINGS_OFFLINE = 325;
inline constexpr unsigned IDS_SETTINGS_MAP_FILES = 326;
inline constexpr unsigned IDS_SETTINGS_ADD_MAP_FILE = 327;
inline constexpr unsigned IDS_SETTINGS_REMOVE_MAP_FILE = 328;
inline constexpr unsigned IDS_SETTINGS_MAP_FILE_TYPE = 329;
inline constexpr unsigned IDS_SETTINGS_ALL_FILES = 330;
inline constexpr unsigned IDS_SETTINGS_CHOOSE_MAP_FILES = 331;
// The four TILE_URL ids, 332 to 335, are what TileUrlFaultText returns for the four faults other
// than None.
inline constexpr unsigned IDS_SETTINGS_TILE_URL_NOT_HTTP = 332;
inline constexpr unsigned IDS_SETTINGS_TILE_URL_BLANK = 333;
inline constexpr unsigned IDS_SETTINGS_TILE_URL_BRACES = 334;
inline constexpr unsigned IDS_SETTINGS_TILE_URL_PLACEHOLDERS = 335;
// MapFileFaultText returns 336 for a relative path and 337 for a path that is not a regular file
// or cannot be opened.
inline constexpr unsigned IDS_SETTINGS_MAP_FILE_NOT_FULL = 336;
inline constexpr unsigned IDS_SETTINGS_MAP_FILE_UNREADABLE = 337;

// ---- the club file and birds added to a race ----------------------------------------
inline constexpr unsigned IDS_CLUB_CANNOT_READ = 340;
inline constexpr unsigned IDS_RACE_ADD_REFUSED = 341;
inline constexpr unsigned IDS_RACE_ENTRY_ADDED = 342;
inline constexpr unsigned IDS_RACE_ENTRY_UPDATED = 343;
inline constexpr unsigned IDS_RACE_ENTRY_UNCHANGED = 344;
// IDS_CLUB_FIRST equals IDS_CLUB_CANNOT_READ and IDS_CLUB_LAST equals IDS_RACE_ENTRY_UNCHANGED.
// The range 340 to 344 covers the five ids above it, so an id added to this group past 344 needs
// _LAST raised to fall inside it.
inline constexpr unsigned IDS_CLUB_FIRST = 340;
inline constexpr unsigned IDS_CLUB_LAST = 344;

// ---- races: the race file and its tracks ------------------------------------------
inline constexpr unsigned IDS_RACE_WRITTEN = 350;
inline constexpr unsigned IDS_RACE_BIRDS = 351;
inline constexpr unsigned IDS_RACE_BAD_TRACK = 352;
inline constexpr unsigned IDS_RACE_FILE_EXISTS = 353;
// The range 350 to 353 covers the four race-file ids above it.
inline constexpr unsigned IDS_RACE_FILE_FIRST = 350;
inline constexpr unsigned IDS_RACE_FILE_LAST = 353;

// ---- the race's results -----------------------------------------------------
inline constexpr unsigned IDS_RACE_TITLE = 370;
inline constexpr unsigned IDS_RACE_RELEASE = 371;
inline constexpr unsigned IDS_RACE_RULES = 372;
inline constexpr unsigned IDS_RACE_UNIT = 373;
inline constexpr unsigned IDS_RACE_DEAD_TIME = 374;
inline constexpr unsigned IDS_RACE_DEAD_NONE = 375;
inline constexpr unsigned IDS_RACE_DEAD_FIXED = 376;
inline constexpr unsigned IDS_RACE_DEAD_SUN = 377;
inline constexpr unsigned IDS_RACE_ARRIVAL_RADIUS = 378;
inline constexpr unsigned IDS_RACE_MAX_DAYS = 379;
inline constexpr unsigned IDS_RACE_TABLE_BIRDS = 380;
// The COL ids run from 381 to 404.
inline constexpr unsigned IDS_RACE_COL_RANK = 381;
inline constexpr unsigned IDS_RACE_COL_RING = 382;
inline constexpr unsigned IDS_RACE_COL_NAME = 383;
inline constexpr unsigned IDS_RACE_COL_OWNER = 384;
inline constexpr unsigned IDS_RACE_COL_LOFT = 385;
inline constexpr unsigned IDS_RACE_COL_TRACK = 386;
inline constexpr unsigned IDS_RACE_COL_ARRIVAL = 387;
inline constexpr unsigned IDS_RACE_COL_DISTANCE = 388;
inline constexpr unsigned IDS_RACE_COL_FLYING = 389;
inline constexpr unsigned IDS_RACE_COL_DEAD = 390;
inline constexpr unsigned IDS_RACE_COL_VELOCITY = 391;
inline constexpr unsigned IDS_RACE_COL_PATH = 392;
inline constexpr unsigned IDS_RACE_COL_EXTRA = 393;
inline constexpr unsigned IDS_RACE_COL_MAX_CROSS = 394;
inline constexpr unsigned IDS_RACE_COL_MEAN_CROSS = 395;
inline constexpr unsigned IDS_RACE_COL_SIDE = 396;
// LEFT and RIGHT, 397 and 398, sit inside that run as the values a side cell can hold, not as
// column titles.
inline constexpr unsigned IDS_RACE_SIDE_LEFT = 397;
inline constexpr unsigned IDS_RACE_SIDE_RIGHT = 398;
inline constexpr unsigned IDS_RACE_COL_TURN_BACKS = 399;
inline constexpr unsigned IDS_RACE_COL_RESTS = 400;
inline constexpr unsigned IDS_RACE_COL_BEHIND = 401;
inline constexpr unsigned IDS_RACE_COL_BEHIND_MIN = 402;
inline constexpr unsigned IDS_RACE_COL_CLOSEST = 403;
inline constexpr unsigned IDS_RACE_COL_PROBLEM = 404;
inline constexpr unsigned IDS_RACE_NOT_ARRIVED = 405;
inline constexpr unsigned IDS_RACE_WINNER_ARRIVAL = 406;
// IDS_RACE_UNIT_M and IDS_RACE_UNIT_YD are the two unit choices; IDS_RACE_UNIT above is their
// caption.
inline constexpr unsigned IDS_RACE_UNIT_M = 407;
inline constexpr unsigned IDS_RACE_UNIT_YD = 408;
inline constexpr unsigned IDS_RACE_DECIMALS = 409;
inline constexpr unsigned IDS_RACE_CANNOT_READ = 410;
inline constexpr unsigned IDS_RACE_NOT_JUDGED = 411;
inline constexpr unsigned IDS_RACE_NONE_JUDGEABLE = 412;
inline constexpr unsigned IDS_RACE_FILES = 413;
inline constexpr unsigned IDS_RACE_ZONE = 414;
inline constexpr unsigned IDS_RACE_POINT = 415;
// The range 370 to 415 covers forty-six ids, every one of them in this block. The sheet, window
// and chart groups that follow each have a range of their own, starting at 424.
inline constexpr unsigned IDS_RACE_FIRST = 370;
inline constexpr unsigned IDS_RACE_LAST = 415;

// The printed result sheet.
inline constexpr unsigned IDS_RACE_SHEET_PAGE = 424;         // "%1" the page, "%2" the pages
inline constexpr unsigned IDS_RACE_SHEET_FLIGHT_LINE = 425;  // the second table's title
inline constexpr unsigned IDS_RACE_SHEET_ACROSS = 426;
inline constexpr unsigned IDS_RACE_SHEET_UPRIGHT = 427;
// The range 424 to 427 covers the four sheet ids.
inline constexpr unsigned IDS_RACE_SHEET_FIRST = 424;
inline constexpr unsigned IDS_RACE_SHEET_LAST = 427;

// The race window.
inline constexpr unsigned IDS_RACEWIN_TITLE = 430;
inline constexpr unsigned IDS_RACEWIN_PLAY = 431;
inline constexpr unsigned IDS_RACEWIN_PAUSE = 432;
inline constexpr unsigned IDS_RACEWIN_SPEED = 433;
inline constexpr unsigned IDS_RACEWIN_TIME = 434;
inline constexpr unsigned IDS_RACEWIN_NEXT_ARRIVAL = 435;
inline constexpr unsigned IDS_RACEWIN_FOLLOW = 436;
inline constexpr unsigned IDS_RACEWIN_SAVE_MAP = 437;
inline constexpr unsigned IDS_RACEWIN_SAVE_CHART = 438;
inline constexpr unsigned IDS_RACEWIN_SAVE_PDF = 439;
inline constexpr unsigned IDS_RACEWIN_SAVE_HTML = 440;
inline constexpr unsigned IDS_RACEWIN_CLOSE = 441;
inline constexpr unsigned IDS_RACEWIN_NOT_SAVED = 442;
inline constexpr unsigned IDS_RACEWIN_MAP = 443;
inline constexpr unsigned IDS_RACEWIN_NO_FLIGHT = 444;
inline constexpr unsigned IDS_RACEWIN_NOT_JUDGED = 445;
inline constexpr unsigned IDS_RACEWIN_RELEASE = 446;
inline constexpr unsigned IDS_RACEWIN_SPEED_TIMES = 447;
inline constexpr unsigned IDS_RACEWIN_REPLAY = 448;
inline constexpr unsigned IDS_RACEWIN_EXPORTS = 449;
// The range 430 to 449 covers twenty ids, with no gap between them.
inline constexpr unsigned IDS_RACEWIN_FIRST = 430;
inline constexpr unsigned IDS_RACEWIN_LAST = 449;

// The race window's chart and results table.
inline constexpr unsigned IDS_RACE_CHART_TITLE = 470;
inline constexpr unsigned IDS_RACE_CHART_DISTANCE = 471;
inline constexpr unsigned IDS_RACE_CHART_HOURS = 472;
inline constexpr unsigned IDS_RACE_CHART_HINT = 473;
inline constexpr unsigned IDS_RACE_RESULTS_NAME = 474;
inline constexpr unsigned IDS_RACE_RESULTS_HINT = 475;
// The range 470 to 475 covers six ids. The award ids start at 476, right after it.
inline constexpr unsigned IDS_RACE_PARTS_FIRST = 470;
inline constexpr unsigned IDS_RACE_PARTS_LAST = 475;

// Clock times beside tracks: which arrival is judged, the other beside it, when the race
// was judged.
inline constexpr unsigned IDS_RACE_COL_ARRIVAL_BY = 488;
// Listed before the award ids but numbered after them (488 to 494). The order in this file is not
// numeric order.
inline constexpr unsigned IDS_RACE_COL_OTHER_ARRIVAL = 489;
inline constexpr unsigned IDS_RACE_COL_ARRIVAL_DIFF = 490;
inline constexpr unsigned IDS_RACE_BY_CLOCK = 491;
inline constexpr unsigned IDS_RACE_BY_TRACK = 492;
inline constexpr unsigned IDS_RACE_ARRIVALS_BY = 493;
inline constexpr unsigned IDS_RACE_JUDGED = 494;
// The range 488 to 494 covers the seven clock ids.
inline constexpr unsigned IDS_RACE_CLOCK_FIRST = 488;
inline constexpr unsigned IDS_RACE_CLOCK_LAST = 494;

// What the race's rules award: columns and the sheet's head.
inline constexpr unsigned IDS_RACE_COL_PRIZE = 476;
inline constexpr unsigned IDS_RACE_COL_POINTS = 477;
inline constexpr unsigned IDS_RACE_COL_COEFFICIENT = 478;
inline constexpr unsigned IDS_RACE_BASKETED = 479;
inline constexpr unsigned IDS_RACE_LOFTS = 480;
inline constexpr unsigned IDS_RACE_PRIZES = 481;
// The range 476 to 481 covers six ids, filling the numbers between the chart group and 482. No id
// from 482 to 487 is named in this header.
inline constexpr unsigned IDS_RACE_AWARDS_FIRST = 476;
inline constexpr unsigned IDS_RACE_AWARDS_LAST = 481;

// The race's web page (with the race window's replay and results texts).
inline constexpr unsigned IDS_RACEWEB_TILES_FAILED = 660;
// Listed here but numbered after the season group: IDS_RACEWEB_FIRST is IDS_SEASON_LAST plus one.
inline constexpr unsigned IDS_RACEWEB_PRIVACY = 661;
inline constexpr unsigned IDS_RACEWEB_LANGUAGE = 662;
inline constexpr unsigned IDS_RACEWEB_LANGUAGE_NAME = 663;  // the language's own name
inline constexpr unsigned IDS_RACEWEB_FOLLOW = 664;
inline constexpr unsigned IDS_RACEWEB_FOLLOW_NONE = 665;
inline constexpr unsigned IDS_RACEWEB_FOLLOW_LEADER = 666;
inline constexpr unsigned IDS_RACEWEB_SAVE = 667;          // the race window's button
inline constexpr unsigned IDS_RACEWEB_TYPE_HIDDEN = 668;   // its save dialog's two file types
inline constexpr unsigned IDS_RACEWEB_TYPE_SHOWN = 669;
// The range 660 to 669 covers ten ids, with no gap between them.
inline constexpr unsigned IDS_RACEWEB_FIRST = 660;
inline constexpr unsigned IDS_RACEWEB_LAST = 669;

// ---- how a race is opened: the Flights list, race files, the station's day --------
inline constexpr unsigned IDS_RACEOPEN_RACE = 500;
// The range for opening a race runs from 500 to 520, twenty-one ids with no gap.
inline constexpr unsigned IDS_RACEOPEN_OPEN = 501;
inline constexpr unsigned IDS_RACEOPEN_NEW_TITLE = 502;
inline constexpr unsigned IDS_RACEOPEN_NAME = 503;
inline constexpr unsigned IDS_RACEOPEN_ZONE_BAD = 504;
inline constexpr unsigned IDS_RACEOPEN_TIME_BAD = 505;
inline constexpr unsigned IDS_RACEOPEN_DEAD_HINT = 506;
inline constexpr unsigned IDS_RACEOPEN_DEAD_BAD = 507;
inline constexpr unsigned IDS_RACEOPEN_NAME_MISSING = 508;
inline constexpr unsigned IDS_RACEOPEN_NO_LOFT = 509;
inline constexpr unsigned IDS_RACEOPEN_EXISTS = 510;
inline constexpr unsigned IDS_RACEOPEN_NOT_WRITTEN = 511;
inline constexpr unsigned IDS_RACEOPEN_COL_LOGGER = 512;
inline constexpr unsigned IDS_RACEOPEN_COL_DOWNLOADED = 513;
inline constexpr unsigned IDS_RACEOPEN_CHOOSE_FILE = 514;
inline constexpr unsigned IDS_RACEOPEN_FILE_FILTER = 515;
inline constexpr unsigned IDS_RACEOPEN_STATION_BUTTON = 516;
inline constexpr unsigned IDS_RACEOPEN_STATION_TITLE = 517;
inline constexpr unsigned IDS_RACEOPEN_STATION_NOTE = 518;
inline constexpr unsigned IDS_RACEOPEN_STATION_NOT_ADDED = 519;
inline constexpr unsigned IDS_RACEOPEN_NO_BIRDS = 520;
// IDS_MAP_TILES_MISSING (521) follows this range directly but is not counted in it.
inline constexpr unsigned IDS_RACEOPEN_FIRST = 500;
inline constexpr unsigned IDS_RACEOPEN_LAST = 520;

// ---- a new race's birds and the birds added to a race --------------------------------
inline constexpr unsigned IDS_RACENEW_POINT_HINT = 600;
// Two prefixes share one range: RACENEW runs from 600 to 607 and RACEADD from 608 to 615.
inline constexpr unsigned IDS_RACENEW_POINT_MISSING = 601;
inline constexpr unsigned IDS_RACENEW_TIME_HINT = 602;
inline constexpr unsigned IDS_RACENEW_TIME_MISSING = 603;
inline constexpr unsigned IDS_RACENEW_TIME_BAD = 604;
inline constexpr unsigned IDS_RACENEW_ADD_TRACKS = 605;
inline constexpr unsigned IDS_RACENEW_TRACK_FILTER = 606;
inline constexpr unsigned IDS_RACENEW_NOT_READ = 607;
inline constexpr unsigned IDS_RACEADD_BUTTON = 608;
inline constexpr unsigned IDS_RACEADD_FILTER = 609;
inline constexpr unsigned IDS_RACEADD_TITLE = 610;
inline constexpr unsigned IDS_RACEADD_QUESTION = 611;
inline constexpr unsigned IDS_RACEADD_ADDED = 612;
inline constexpr unsigned IDS_RACEADD_UPDATED = 613;
inline constexpr unsigned IDS_RACEADD_NOTHING = 614;
inline constexpr unsigned IDS_RACEADD_NOT_READ = 615;
// The range 600 to 615 covers sixteen ids across both prefixes.
inline constexpr unsigned IDS_RACEBIRDS_FIRST = 600;
inline constexpr unsigned IDS_RACEBIRDS_LAST = 615;

// ---- the season: its standings, as the command line and the sheets show them ------
inline constexpr unsigned IDS_SEASON_TITLE = 640;
// The four ACE ids, 641 to 644, pair coefficient and points with best and all.
inline constexpr unsigned IDS_SEASON_ACE_COEFFICIENT_BEST = 641;
inline constexpr unsigned IDS_SEASON_ACE_COEFFICIENT_ALL = 642;
inline constexpr unsigned IDS_SEASON_ACE_POINTS_BEST = 643;
inline constexpr unsigned IDS_SEASON_ACE_POINTS_ALL = 644;
inline constexpr unsigned IDS_SEASON_LOFT_NOMINATED = 645;
inline constexpr unsigned IDS_SEASON_LOFT_ALL = 646;
inline constexpr unsigned IDS_SEASON_SPEED = 647;
inline constexpr unsigned IDS_SEASON_RACES_UNIT = 648;
inline constexpr unsigned IDS_SEASON_COL_PLACE = 649;
inline constexpr unsigned IDS_SEASON_COL_MEMBER = 650;
inline constexpr unsigned IDS_SEASON_COL_TOTAL = 651;
inline constexpr unsigned IDS_SEASON_COL_COUNTED = 652;
inline constexpr unsigned IDS_SEASON_COL_REMARKS = 653;
inline constexpr unsigned IDS_SEASON_TWO_OWNERS = 654;
inline constexpr unsigned IDS_SEASON_TWICE = 655;
inline constexpr unsigned IDS_SEASON_NOT_COUNTED = 656;
inline constexpr unsigned IDS_SEASON_RACES = 657;
inline constexpr unsigned IDS_SEASON_CANNOT_JUDGE = 658;
inline constexpr unsigned IDS_SEASON_NO_LINES = 659;
// The range 640 to 659 covers twenty ids, with no gap between them.
inline constexpr unsigned IDS_SEASON_FIRST = 640;
inline constexpr unsigned IDS_SEASON_LAST = 659;

// ---- the season window: a season's championships, their standings and sheets -------
inline constexpr unsigned IDS_SEASONWIN_TITLE = 720;
// The season window's range runs from 720 to 730, eleven ids.
inline constexpr unsigned IDS_SEASONWIN_OPEN = 721;
inline constexpr unsigned IDS_SEASONWIN_CHOOSE_FILE = 722;
inline constexpr unsigned IDS_SEASONWIN_FILE_FILTER = 723;
inline constexpr unsigned IDS_SEASONWIN_SAVE_PDF = 724;
inline constexpr unsigned IDS_SEASONWIN_SAVE_HTML = 725;
inline constexpr unsigned IDS_SEASONWIN_CHAMPIONSHIPS = 726;
inline constexpr unsigned IDS_SEASONWIN_COUNTED = 727;
inline constexpr unsigned IDS_SEASONWIN_STANDINGS = 728;
inline constexpr unsigned IDS_SEASONWIN_STANDINGS_HINT = 729;
inline constexpr unsigned IDS_SEASONWIN_RACE_NOT_OPENED = 730;
inline constexpr unsigned IDS_SEASONWIN_FIRST = 720;
inline constexpr unsigned IDS_SEASONWIN_LAST = 730;

}  // namespace wing
