import { AppApi } from '../core/api';
import { onCollectionOpen } from '../core/lifecycle';
import { AppStore } from '../core/store';
import { register } from '../frame/registry';
import { startBackground } from './background';
import { BranchDialog } from './BranchDialog';
import { CloneDialog } from './CloneDialog';
import { ConflictResolver } from './ConflictResolver';
import { DiffView } from './DiffView';
import { GitAuthDialog } from './GitAuthDialog';
import { GitPanel } from './GitPanel';
import { IdentityDialog } from './IdentityDialog';
import { commitMessageCommand, pullCommand, pushCommand } from './operations';
import { RemoteDialog, RemotesDialog } from './RemoteDialogs';
import './git.css';

register({
  gitPanel: GitPanel,
  views: { diff: DiffView, conflict: ConflictResolver },
  dialogs: {
    identity: IdentityDialog,
    branch: BranchDialog,
    remote: RemoteDialog,
    remotes: RemotesDialog,
    clone: CloneDialog,
    gitAuth: GitAuthDialog,
  },
  actions: { gitCommitMessage: commitMessageCommand, gitPush: pushCommand, gitPull: pullCommand },
});

onCollectionOpen(() => startBackground(AppStore, AppApi));
