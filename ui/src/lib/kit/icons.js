// The kit's named icon set: line icons on a 24 by 24 grid from the lucide package, plus one filled
// shape of our own ("zap-filled").
import {
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  ChevronDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  ArrowDown,
  Plus,
  Minus,
  X,
  Check,
  SquarePen,
  Trash2,
  Flag,
  VolumeX,
  Ban,
  Copy,
  Search,
  ExternalLink,
  RefreshCw,
  Download,
  Upload,
  Save,
  Share2,
  LogOut,
  LogIn,
  Mic,
  Headphones,
  Radio,
  GraduationCap,
  WandSparkles,
  Compass,
  MessageCircle,
  MessageSquare,
  Video,
  Play,
  Pause,
  SkipBack,
  SkipForward,
  Volume2,
  Shield,
  FlaskConical,
  Info,
  Circle,
  CircleQuestionMark,
  TriangleAlert,
  CircleAlert,
  CircleCheckBig,
  CircleX,
  Zap,
  Menu,
  Settings,
  Power,
  Palette,
  User,
  Users,
  UsersRound,
  BookOpen,
  House,
  Bell,
  Calendar,
  Sun,
  Moon,
  Clock,
  Link,
  Lock,
  LockOpen,
  Pin,
  Cloud,
  Monitor,
  PanelsTopLeft,
  AppWindow,
  Keyboard,
  Laptop,
  Smartphone,
  Globe,
  Maximize,
  Minimize,
  Ellipsis,
  EllipsisVertical,
  GripVertical,
  Eye,
  EyeOff,
  Activity,
  Braces,
  Funnel,
  List,
  LayoutGrid,
  Grid3x3,
  CodeXml,
  Star,
  Target,
  Bookmark,
  Tag,
  Image,
  File,
  ClipboardList,
  ScrollText,
  Folder,
  Archive,
  Database,
  AlarmClock,
  Square,
  Dot,
  MousePointerClick,
} from 'lucide';

// The lightning bolt, drawn as one closed, filled outline.
const ZapFilled = [['path', { d: 'M13 2 3 14h9l-1 8 10-12h-9l1-8z', fill: 'currentColor' }]];

export const ICONS = {
  'chevron-left': ChevronLeft,
  'chevron-right': ChevronRight,
  'chevron-up': ChevronUp,
  'chevron-down': ChevronDown,
  'arrow-left': ArrowLeft,
  'arrow-right': ArrowRight,
  'arrow-up': ArrowUp,
  'arrow-down': ArrowDown,
  'plus': Plus,
  'minus': Minus,
  'x': X,
  'check': Check,
  'edit': SquarePen,
  'trash-2': Trash2,
  'flag': Flag,
  'volume-x': VolumeX,
  'ban': Ban,
  'copy': Copy,
  'search': Search,
  'external-link': ExternalLink,
  'refresh-cw': RefreshCw,
  'download': Download,
  'upload': Upload,
  'save': Save,
  'share-2': Share2,
  'log-out': LogOut,
  'log-in': LogIn,
  'mic': Mic,
  'headphones': Headphones,
  'radio': Radio,
  'graduation-cap': GraduationCap,
  'wand-sparkles': WandSparkles,
  'compass': Compass,
  'message-circle': MessageCircle,
  'message-square': MessageSquare,
  'video': Video,
  'play': Play,
  'pause': Pause,
  'skip-back': SkipBack,
  'skip-forward': SkipForward,
  'volume-2': Volume2,
  'shield': Shield,
  'flask-conical': FlaskConical,
  'info': Info,
  'circle': Circle,
  'circle-question': CircleQuestionMark,
  'alert-triangle': TriangleAlert,
  'alert-circle': CircleAlert,
  'check-circle': CircleCheckBig,
  'x-circle': CircleX,
  'zap': Zap,
  'menu': Menu,
  'settings': Settings,
  'power': Power,
  'palette': Palette,
  'user': User,
  'users': Users,
  'users-round': UsersRound,
  'book-open': BookOpen,
  'home': House,
  'bell': Bell,
  'calendar': Calendar,
  'sun': Sun,
  'moon': Moon,
  'clock': Clock,
  'link': Link,
  'lock': Lock,
  'unlock': LockOpen,
  'pin': Pin,
  'cloud': Cloud,
  'monitor': Monitor,
  'panels-top-left': PanelsTopLeft,
  'app-window': AppWindow,
  'keyboard': Keyboard,
  'laptop': Laptop,
  'smartphone': Smartphone,
  'globe': Globe,
  'maximize': Maximize,
  'minimize': Minimize,
  'more-horizontal': Ellipsis,
  'more-vertical': EllipsisVertical,
  'grip-vertical': GripVertical,
  'eye': Eye,
  'eye-off': EyeOff,
  'activity': Activity,
  'braces': Braces,
  'filter': Funnel,
  'list': List,
  'grid': LayoutGrid,
  'grid-3x3': Grid3x3,
  'code-2': CodeXml,
  'star': Star,
  'target': Target,
  'bookmark': Bookmark,
  'tag': Tag,
  'image': Image,
  'file': File,
  'clipboard-list': ClipboardList,
  'scroll-text': ScrollText,
  'folder': Folder,
  'archive': Archive,
  'database': Database,
  'alarm-clock': AlarmClock,
  'square': Square,
  'dot': Dot,
  'mouse-pointer-click': MousePointerClick,
  'zap-filled': ZapFilled,
};

const escapeAttribute = (value) =>
  String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// The inner SVG markup of a named icon, or '' for a name outside the set.
export function iconMarkup(name) {
  const node = Object.hasOwn(ICONS, name) ? ICONS[name] : null;
  if (!node) return '';
  return node
    .map(([tag, attrs]) => {
      const list = Object.entries(attrs)
        .filter(([key]) => key !== 'key')
        .map(([key, value]) => ` ${key}="${escapeAttribute(value)}"`)
        .join('');
      return `<${tag}${list}/>`;
    })
    .join('');
}

const SVG_NS = 'http://www.w3.org/2000/svg';
const parsedIcons = new Map();

// Fresh copies of a named icon's drawing elements. Each name is parsed once; long lists then
// clone it instead of parsing markup for every icon they show.
export function iconElements(name, doc = globalThis.document) {
  if (!parsedIcons.has(name)) {
    const holder = doc.createElementNS(SVG_NS, 'svg');
    holder.innerHTML = iconMarkup(name);
    parsedIcons.set(name, holder);
  }
  return [...parsedIcons.get(name).childNodes].map((node) => node.cloneNode(true));
}

export function hasIcon(name) {
  return Object.hasOwn(ICONS, name);
}

export const ICON_NAMES = Object.keys(ICONS);

// A whole SVG element as markup, for controls that take icon markup (the toolbar button).
export function iconSvg(name, size = 18, strokeWidth = 2) {
  const inner = iconMarkup(name);
  if (!inner) return '';
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="${strokeWidth}" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${inner}</svg>`;
}
