// The front end's 21 images, by role. The build gives each file a content-hash suffix.
import logo from '../assets/art/SolvenarApp.png';
import banner from '../assets/art/Banner.png';
import seralune from '../assets/art/seralune.webp';
import study from '../assets/art/study.webp';
import support from '../assets/art/support.webp';
import community from '../assets/art/community.webp';
import toolsAndMaterials from '../assets/art/tools-and-materials.webp';
import backdrop from '../assets/art/solvenar-app-seralune-backdrop-16x9.png';
import readerCover from '../assets/art/acim-veyrith-cover.jpg';
import mindtraining101 from '../assets/art/mindtraining-101.webp';
import sharingSafely from '../assets/art/sharing-safely.webp';
import miracleWorkingHealer from '../assets/art/miracle-working-healer.webp';
import mindtrainingWrongDirection from '../assets/art/mindtraining-wrong-direction.webp';
import mindtrainingFearMeaning from '../assets/art/mindtraining-fear-meaning.webp';
import mindtrainingPracticePressure from '../assets/art/mindtraining-practice-pressure.webp';
import sharingVulnerable from '../assets/art/sharing-vulnerable.webp';
import sharingReceiving from '../assets/art/sharing-receiving.webp';
import sharingTangledConnection from '../assets/art/sharing-tangled-connection.webp';
import healerTrueIdentity from '../assets/art/healer-true-identity.webp';
import healerQuietGuidance from '../assets/art/healer-quiet-guidance.webp';
import healerLivedShift from '../assets/art/healer-lived-shift.webp';

export const artwork = {
  logo,
  banner,
  homeCards: { seralune, study, support, community, library: toolsAndMaterials },
  backdrop,
  readerCover,
  supportFeeds: { mindtraining: mindtraining101, sharing: sharingSafely, healer: miracleWorkingHealer },
  supportModules: {
    'mindtraining-wrong-way': mindtrainingWrongDirection,
    'mindtraining-fixed-meaning': mindtrainingFearMeaning,
    'mindtraining-practice-pressure': mindtrainingPracticePressure,
    'sharing-unsafe': sharingVulnerable,
    'sharing-receiving': sharingReceiving,
    'sharing-residue': sharingTangledConnection,
    'healer-identity': healerTrueIdentity,
    'healer-guidance': healerQuietGuidance,
    'healer-integration': healerLivedShift,
  },
};
